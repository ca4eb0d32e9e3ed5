/*
 * Renders the tag language with values. A format without "{" is copied through unchanged. Any
 * other format is compiled, or taken from the thread's cache for the length of the render, then
 * walked tag by tag. Source-location tags read where the entry was made, and every other tag takes
 * the next value. FormatSize turns a byte count into text with a unit.
 */
#include <algorithm>
#include <array>

#include <diduzedido/rtl/FormatFloat.h>
#include <diduzedido/tags/FormatLanguage.h>

#include "rtl/Immortal.h"
#include "rtl/Utf16.h"
#include "tags/CompiledFormat.h"
#include "tags/FormatLanguageRules.h"

namespace didu {

namespace {

// A unit's index is the number of times the size is divided by 1024.
constexpr std::array<std::string_view, 5> kSizeUnits = {"Bytes", "KB", "MB", "GB", "TB"};
constexpr size_t kLargestUnit = kSizeUnits.size() - 1;

// Room for a typical tag result (a date-time, a short entry text) without regrowing.
constexpr size_t kReservePerTag = 64;

// The unit a forced format names; anything else stays in bytes.
size_t ForcedUnit(std::string_view AForceFormat) {
  // Matching starts at 1, so "Bytes" and unknown names both give 0. The comparison ignores ASCII
  // case, so "mb" gives 2.
  for (size_t unit = 1; unit <= kLargestUnit; ++unit)
    if (SameTextAscii(AForceFormat, kSizeUnits[unit])) return unit;
  return 0;
}

}  // namespace

std::string RenderOutputFormat(std::string_view AFormat, std::span<const TValue> AValues, TFormatHost& AHost) {
  std::string output;
  AppendOutputFormat(output, AFormat, AValues, AHost);
  return output;
}

void AppendOutputFormat(std::string& AOutput, std::string_view AFormat, std::span<const TValue> AValues,
                        TFormatHost& AHost) {
  // Without "{" no tag can open, so nothing is compiled and the cache is left untouched.
  if (AFormat.find('{') == std::string_view::npos) {
    AOutput += AFormat;
    return;
  }
  const TCompiledFormatUse compiled(AFormat);
  AppendCompiledFormat(AOutput, *compiled, AValues, AHost);
}

void AppendCompiledFormat(std::string& AOutput, const TCompiledFormat& AFormat, std::span<const TValue> AValues,
                          TFormatHost& AHost) {
  static TImmortal<const TValue> kEmptyValue;
  // This reserves the literal bytes plus 64 for each tag, counting at most 16 tags; three tags and
  // 20 literal bytes reserve 212 more.
  AOutput.reserve(AOutput.size() + AFormat.LiteralSize() +
                  kReservePerTag * std::min<size_t>(AFormat.Tags().size(), 16));
  size_t cursor = 0;
  for (const TCompiledTag& tag : AFormat.Tags()) {
    AOutput += tag.LiteralBefore;
    if (IsSourceLocationRule(tag.Rule)) {
      AppendSourceLocationTag(tag, AHost.EntryLocation(), AOutput);
      continue;
    }
    // Surplus tags render the empty value and surplus values are ignored; source-location tags
    // never advance the cursor.
    const TValue& value = cursor < AValues.size() ? AValues[cursor] : *kEmptyValue;
    ++cursor;
    AppendTagResult(tag, value, AHost, AOutput);
  }
  AOutput += AFormat.LiteralAfter();
}

std::string FormatSize(long double ASize, std::string_view AForceFormat, std::string_view ADecimals) {
  // Sizes of -1 and below give an empty string.
  if (ASize <= -1) return {};
  size_t unit = 0;
  if (AForceFormat.empty()) {
    // Scaling stops at the largest unit, so a petabyte shows as 1024.00 TB.
    for (; ASize >= 1024 && unit < kLargestUnit; ++unit) ASize /= 1024;
  } else {
    // A forced unit divides regardless of magnitude, so "MB" turns 1048576 into 1.
    unit = ForcedUnit(AForceFormat);
    for (size_t step = 0; step < unit; ++step) ASize /= 1024;
  }
  // Plain bytes use general format with 15 digits. Scaled sizes use ADecimals or "0.00", so 1536
  // becomes "1.50 KB".
  std::string text = unit == 0 ? FloatToStrF(ASize, TFloatFormat::ffGeneral, 15, 0)
                               : FormatFloat(ADecimals.empty() ? std::string_view("0.00") : ADecimals, ASize);
  text += ' ';
  text += kSizeUnits[unit];
  return text;
}

}  // namespace didu
