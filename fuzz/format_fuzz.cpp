// Format and FormatFloat with arbitrary bytes as the pattern. The first two bytes choose
// how many arguments there are and of which kinds, the third seeds their values. Errors of
// the library's own exception family are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Format.h>
#include <diduzedido/rtl/FormatFloat.h>

namespace {

// Seed mod 8 picks NaN, negative infinity, the largest long double, double's smallest denormal or
// negative zero; otherwise (seed − 128) × 1234.5678, so seed 5 gives −123 × 1234.5678.
long double FloatFromSeed(uint8_t ASeed) {
  switch (ASeed % 8) {
    case 0: return std::numeric_limits<long double>::quiet_NaN();
    case 1: return -std::numeric_limits<long double>::infinity();
    case 2: return std::numeric_limits<long double>::max();
    case 3: return std::numeric_limits<double>::denorm_min();
    case 4: return -0.0L;
    default: return (static_cast<long double>(ASeed) - 128) * 1234.5678L;
  }
}

didu::TVarRec MakeArgument(unsigned AKind, uint8_t ASeed) {
  switch (AKind % 8) {
    case 0: return static_cast<int32_t>(uint32_t{ASeed} * 16843009u);  // 0x00000000 .. 0xFFFFFFFF
    case 1: return int64_t{-1} << (ASeed % 63);
    case 2: return uint64_t{ASeed} << 56;
    case 3: return FloatFromSeed(ASeed);
    case 4: return std::string_view("text \xF0\x9F\x98\x80 \xC3 end").substr(ASeed % 16);
    case 5: return reinterpret_cast<const void*>(uintptr_t{ASeed} << 40);
    case 6: return ASeed % 2 == 0;
    default: return static_cast<char32_t>(ASeed * 0x1111);
  }
}

// A currency string that is itself a format specifier, an empty thousand separator, and format
// indices and decimal counts far past their usual ranges.
didu::TFormatSettings UnusualSettings() {
  didu::TFormatSettings settings;
  settings.DecimalSeparator = "\xE2\x80\xA4";
  settings.ThousandSeparator = "";
  settings.CurrencyString = "%s";
  settings.CurrencyFormat = 200;
  settings.NegCurrFormat = 99;
  settings.CurrencyDecimals = 255;
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 3) return 0;
  const unsigned kinds = AData[0] | (AData[1] << 8);
  const uint8_t seed = AData[2];
  const std::string_view pattern(reinterpret_cast<const char*>(AData + 3), ASize - 3);

  std::vector<didu::TVarRec> args;
  // Up to four arguments, each taking three bits of kinds (bits 0..11), so this high nibble
  // overlaps only unused bits; AData[1] = 0x70 gives 7 % 5 = 2 arguments.
  const unsigned count = (AData[1] >> 4) % 5;
  // The cast wraps the seed, so seed 255 with i = 1 gives 0.
  for (unsigned i = 0; i < count; ++i) args.push_back(MakeArgument(kinds >> (3 * i), static_cast<uint8_t>(seed + i)));

  // Static, so it is built once and reused by every input.
  static const didu::TFormatSettings unusual = UnusualSettings();
  for (const didu::TFormatSettings* settings : {&didu::TFormatSettings::Invariant(), &unusual}) {
    try {
      didu::Format(pattern, args, *settings);
    } catch (const didu::Exception&) {
    }
    // Outside the try, so any exception from FormatFloat, even one of the library's own, ends the
    // run as a finding.
    didu::FormatFloat(pattern, FloatFromSeed(seed), *settings);
    // Kinds 0..65535 map to about −4286..5076; kinds 30007 gives 1.
    didu::FormatFloat(pattern, (static_cast<long double>(kinds) - 30000) / 7, *settings);
  }
  return 0;
}
