// Picture payloads as the HTML rendering reads them: the text between the markers, then
// its hexadecimal digits, with group widths other than the usual 2 as well.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

using didu::TBytes;
using didu::TQLXLoggerUtils;

namespace {

// Both forms read the same pairs at width 2, so they must agree on bytes and on errors.
void CompareAtWidthTwo(std::string_view AText) {
  TBytes direct;
  bool directFailed = false;
  try {
    direct = TQLXLoggerUtils::HexStrToBytes(AText, 2);
  } catch (const didu::EConvertError&) {
    directFailed = true;
  }
  try {
    const auto stream = TQLXLoggerUtils::HexStringToByteStream(AText, 2);
    if (directFailed || stream->Position() != 0 || stream->Bytes() != direct) __builtin_trap();
  } catch (const didu::EConvertError&) {
    if (!directFailed) __builtin_trap();
  }
}

void DecodeAtWidth(std::string_view AText, int32_t AWidth) {
  try {
    TQLXLoggerUtils::HexStrToBytes(AText, AWidth);
  } catch (const didu::Exception&) {
  }
  try {
    TQLXLoggerUtils::HexStringToByteStream(AText, AWidth);
  } catch (const didu::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  const int32_t width = static_cast<int32_t>(AData[0] % 10) - 1;  // -1 .. 8
  const std::string_view text(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  CompareAtWidthTwo(text);
  CompareAtWidthTwo(TQLXLoggerUtils::ExtractPicture(text));
  DecodeAtWidth(text, width);
  return 0;
}
