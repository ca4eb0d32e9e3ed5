// AppendFormattedDateTime that tells its caller for which moments the same text holds, so a
// caller that wraps the text in more (a piece of an entry) can remember its own result too.
#pragma once

#include <string>
#include <string_view>

#include <diduzedido/rtl/DateTime.h>

namespace didu {

// The moments Low <= moment < High; empty (Low == High) when a text holds for its own moment only.
struct TDateTimeSpan {
  double Low = 0;
  double High = 0;
  bool Contains(TDateTime AMoment) const noexcept {
    const double value = AMoment;
    return value >= Low && value < High;
  }
};

void AppendFormattedDateTime(std::string& AOutput, std::string_view AFormat, TDateTime ADateTime,
                             TDateTimeSpan& AHolds);

}  // namespace didu
