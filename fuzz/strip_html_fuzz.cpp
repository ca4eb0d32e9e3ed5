// HTML stripping on any bytes; on short inputs the result must equal the step-by-step
// transcription of the algorithm, which is too slow to run on long ones.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <diduzedido/utils/LoggerUtils.h>

#include "../tests/utils/StripHtmlReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  constexpr size_t kLongestCompared = 512;
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  const std::string stripped = didu::TQLXLoggerUtils::StripHTML(text);
  if (ASize <= kLongestCompared && stripped != didu::reference::StripHTML(text)) __builtin_trap();
  return 0;
}
