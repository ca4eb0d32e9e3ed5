/*
 * Gives the printed unit for a duration whose period is ANumerator/ADenominator seconds, with a
 * named suffix where one exists and a bracketed ratio otherwise.
 */
#include <string>
#include <string_view>

#include <diduzedido/rtl/StdTypes.h>

namespace didu::detail {

namespace {

struct TUnitSuffix {
  intmax_t Numerator;
  intmax_t Denominator;
  std::string_view Suffix;
};

// C++20's suffixes for the periods that have one ([time.duration.io]).
constexpr TUnitSuffix kUnitSuffixes[] = {
    {1, 1000000000000000000, "as"},
    {1, 1000000000000000, "fs"},
    {1, 1000000000000, "ps"},
    {1, 1000000000, "ns"},
    {1, 1000000, "\u00B5s"},
    {1, 1000, "ms"},
    {1, 100, "cs"},
    {1, 10, "ds"},
    {1, 1, "s"},
    {10, 1, "das"},
    {100, 1, "hs"},
    {1000, 1, "ks"},
    {1000000, 1, "Ms"},
    {1000000000, 1, "Gs"},
    {1000000000000, 1, "Ts"},
    {1000000000000000, 1, "Ps"},
    {1000000000000000000, 1, "Es"},
    {60, 1, "min"},
    {3600, 1, "h"},
    {86400, 1, "d"},
};

}  // namespace

// Only exact pairs match, so the ratio must arrive in lowest terms, as std::ratio keeps it.
std::string DurationUnit(intmax_t ANumerator, intmax_t ADenominator) {
  for (const TUnitSuffix& unit : kUnitSuffixes)
    if (unit.Numerator == ANumerator && unit.Denominator == ADenominator) return std::string(unit.Suffix);
  // Unnamed periods print as a ratio: 1/3 gives "[1/3]s" and 7/1 gives "[7]s", since a denominator
  // of 1 is dropped.
  std::string suffix = "[" + std::to_string(ANumerator);
  if (ADenominator != 1) suffix += "/" + std::to_string(ADenominator);
  return suffix + "]s";
}

}  // namespace didu::detail
