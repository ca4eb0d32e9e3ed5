// Integer parsing of arbitrary text. Beyond not crashing: the 32-bit parser accepts every
// decimal text the 64-bit parser accepts with a value in 32-bit range, whatever it accepts
// reads the same low 32 bits as the 64-bit parser, the throwing
// and defaulting forms agree with the trying one, and what parses prints back to the
// same value.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);

  int64_t wide = 0;
  const bool wideOk = didu::TryStrToInt64(text, wide);
  int32_t narrow = 0;
  const bool narrowOk = didu::TryStrToInt(text, narrow);
  const bool fits =
      wideOk && wide >= std::numeric_limits<int32_t>::min() && wide <= std::numeric_limits<int32_t>::max();
  // Hexadecimal text is a bit pattern of the target width: a 64-bit pattern whose value
  // happens to lie in 32-bit range is still too wide for the 32-bit parser.
  const bool hexadecimal = text.find_first_of("$xX") != std::string_view::npos;
  if (fits && !hexadecimal && !narrowOk) __builtin_trap();
  if (narrowOk && (!wideOk || narrow != static_cast<int32_t>(wide))) __builtin_trap();

  try {
    if (didu::StrToInt64(text) != wide || !wideOk) __builtin_trap();
  } catch (const didu::EConvertError&) {
    if (wideOk) __builtin_trap();
  }
  if (didu::StrToIntDef(text, 7) != (narrowOk ? narrow : 7)) __builtin_trap();

  if (wideOk) {
    if (didu::StrToInt64(didu::IntToStr(wide)) != wide) __builtin_trap();
    const uint64_t magnitude = wide < 0 ? 0 - static_cast<uint64_t>(wide) : static_cast<uint64_t>(wide);
    if (didu::StrToInt64((wide < 0 ? "-$" : "$") + didu::IntToHex(magnitude, 1)) != wide) __builtin_trap();
  }
  return 0;
}
