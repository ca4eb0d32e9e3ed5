// DIDUzedidoUtils: the logger's data model and its static utility class.
#pragma once

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Values.h"
#include "utils/LogTypes.h"
#include "utils/LoggerUtils.h"
#include "utils/OutputInformation.h"

namespace didu {

// Attached to TQLXLoggerLogLevel values in the original vocabulary.
struct TQLXLoggerLogLevelHelper {
  static std::string_view ToString(TQLXLoggerLogLevel ALevel) noexcept { return didu::ToString(ALevel); }
};

}  // namespace didu
