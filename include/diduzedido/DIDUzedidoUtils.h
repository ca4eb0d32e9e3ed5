// DIDUzedidoUtils: the logger's data model (values, reflection, classes, resources) and its
// static utility class.
#pragma once

#include <diduzedido/Version.h>
#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Resources.h>
#include <diduzedido/rtl/SysUtils.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/LoggerUtils.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

// Attached to TQLXLoggerLogLevel values in the original vocabulary.
struct TQLXLoggerLogLevelHelper {
  static std::string_view ToString(TQLXLoggerLogLevel ALevel) noexcept { return didu::ToString(ALevel); }
};

}  // namespace didu
