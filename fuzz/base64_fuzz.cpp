// Base64 in both directions: any text either decodes or raises EConvertError, whatever
// decodes re-encodes to text that decodes to the same bytes, and any bytes round-trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

using didu::TBytes;
using didu::TQLXLoggerUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  const TBytes bytes(AData, AData + ASize);

  if (TQLXLoggerUtils::Decode64Bytes(TQLXLoggerUtils::Encode64Bytes(bytes)) != bytes) __builtin_trap();

  try {
    const TBytes decoded = TQLXLoggerUtils::Decode64Bytes(text);
    if (TQLXLoggerUtils::Decode64Bytes(TQLXLoggerUtils::Encode64Bytes(decoded)) != decoded) __builtin_trap();
  } catch (const didu::EConvertError&) {
  }

  // Text whose characters all fit a byte survives the 8-bit round trip unchanged.
  const std::string eightBit = TQLXLoggerUtils::Decode64String(TQLXLoggerUtils::Encode64String(text));
  if (TQLXLoggerUtils::Decode64String(TQLXLoggerUtils::Encode64String(eightBit)) != eightBit) __builtin_trap();
  return 0;
}
