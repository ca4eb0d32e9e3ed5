// FormatDateTime with arbitrary bytes as the pattern and as the settings' own patterns,
// which a pattern can pull in (c, ddddd, dddddd, t, tt). The first four bytes choose the
// moment; values outside the calendar raise EConvertError, which is expected.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>

namespace {

// Mostly moments within the calendar, now and then an arbitrary double.
didu::TDateTime MomentFromBytes(const uint8_t* AData) {
  uint32_t bits;
  std::memcpy(&bits, AData, sizeof bits);
  if (bits % 61 == 0) {
    double raw;
    static_assert(sizeof raw == 2 * sizeof bits);
    const uint64_t wide = (uint64_t{bits} << 32) | bits;
    std::memcpy(&raw, &wide, sizeof raw);
    return didu::TDateTime(raw);
  }
  const double span = didu::MaxDateTime - didu::MinDateTime;
  return didu::TDateTime(didu::MinDateTime + span * (bits / 4294967295.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 4) return 0;
  const didu::TDateTime moment = MomentFromBytes(AData);
  const std::string_view text(reinterpret_cast<const char*>(AData + 4), ASize - 4);

  // Up to three NUL-separated parts: the pattern, then the short date and long time
  // patterns of the settings.
  didu::TFormatSettings settings;
  const size_t first = text.find('\0');
  const std::string_view pattern = text.substr(0, first);
  if (first != std::string_view::npos) {
    const std::string_view rest = text.substr(first + 1);
    const size_t second = rest.find('\0');
    settings.ShortDateFormat = rest.substr(0, second);
    settings.LongTimeFormat = second == std::string_view::npos ? "" : rest.substr(second + 1);
    settings.ShortTimeFormat = settings.LongTimeFormat;
    settings.LongDateFormat = settings.ShortDateFormat;
    settings.DateSeparator = "\xE2\x80\xA4";
  }
  try {
    didu::FormatDateTime(pattern, moment, settings);
    didu::DateTimeToStr(moment, settings);
  } catch (const didu::Exception&) {
  }
  return 0;
}
