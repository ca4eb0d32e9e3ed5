// The text fields of an entry record, for code that treats them all alike (emptying a reused
// record, asking for its lines ahead): a field added to the record is added here once.
#pragma once

#include <array>
#include <string>
#include <type_traits>

#include <diduzedido/utils/OutputInformation.h>

namespace didu {

template <class TRecord>
  requires std::is_same_v<std::remove_const_t<TRecord>, TQLXLoggerOutputInformation>
auto TextFieldsOf(TRecord& ARecord) noexcept {
  using TText = std::conditional_t<std::is_const_v<TRecord>, const std::string, std::string>;
  return std::array<TText*, 12>{&ARecord.TimeStampOutput,
                                &ARecord.ProcessIDOutput,
                                &ARecord.MemoryUsageOutput,
                                &ARecord.ThreadIDOutput,
                                &ARecord.ValueOutput,
                                &ARecord.TypeOutput,
                                &ARecord.NameOutput,
                                &ARecord.LogLevelOutput,
                                &ARecord.Format,
                                &ARecord.ID,
                                &ARecord.Host,
                                &ARecord.FormattedText};
}

}  // namespace didu
