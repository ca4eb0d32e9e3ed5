// The "{}"-formatted entry points' work in the caller's code: logger.Info("{} rows", n)
// needs this header (DIDUzedidoCore.h includes it), which brings {fmt} along; the logger's
// own header does not.
#pragma once

#include <array>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/BraceFormat.h>

namespace didu {

// The text is rendered only once the gate has passed, and the arguments become values the
// entry takes over.
template <class TFormat, class... Args>
void TQLXCustomLogger::LogBraceFormat(TQLXLoggerLogLevel ALogLevel, const TQLXLoggerOutputParameters& AOutputParameters,
                                      const TFormat& AFormat, const Args&... AArguments) {
  if (!PassesGate(ALogLevel)) return;
  detail::TBraceText text;
  detail::RenderBraceFormat(text, AFormat.Text(), AArguments...);
  std::array<TValue, sizeof...(Args)> values{TValue(AArguments)...};
  LogBraceFormatCall(AFormat.Text(), text.View(), values, ALogLevel, AOutputParameters, AFormat.Location());
}

}  // namespace didu
