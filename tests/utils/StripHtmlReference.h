// The HTML stripping algorithm transcribed step by step, with its repeated searches from
// the start of the text. It is quadratic and exists only as the oracle that the linear
// TQLXLoggerUtils::StripHTML is compared with, in the unit tests and in the fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "rtl/Utf16.h"

namespace didu::reference {

// Stores the 1-based position of the first ASub in AText (0 when absent) in AResultPos
// and returns it.
inline size_t VarPos(std::string_view ASub, std::string_view AText, size_t& AResultPos) {
  const size_t found = AText.find(ASub);
  AResultPos = found == std::string_view::npos ? 0 : found + 1;
  return AResultPos;
}

// Replaces the first occurrence of AFrom, ignoring ASCII case.
inline std::string ReplaceFirstIgnoreCase(const std::string& AText, std::string_view AFrom, std::string_view ATo) {
  const size_t found = AsciiUpper(AText).find(AsciiUpper(AFrom));
  if (found == std::string::npos) return AText;
  std::string result = AText;
  result.replace(found, AFrom.size(), ATo);
  return result;
}

// Replaces every occurrence, left to right, resuming the search behind each replacement.
inline std::string ReplaceAll(const std::string& AText, std::string_view AFrom, std::string_view ATo) {
  std::string result;
  size_t pos = 0;
  for (size_t found; (found = AText.find(AFrom, pos)) != std::string::npos; pos = found + AFrom.size()) {
    result.append(AText, pos, found - pos);
    result.append(ATo);
  }
  result.append(AText, pos);
  return result;
}

inline std::string StripHTML(std::string_view AValue) {
  std::string v(AValue);
  std::string r;
  size_t i = 0;

  // 1. Line-break tags, each form until none is left.
  for (const std::string_view tag : {"<BR>", "<HR>", "<BR/>"})
    while (VarPos(tag, AsciiUpper(v), i) > 0) v = ReplaceFirstIgnoreCase(v, tag, "\r\n");

  // 2. Spaced comparison signs.
  v = ReplaceAll(v, " < ", " &lt; ");
  v = ReplaceAll(v, " > ", " &gt; ");

  // 3. Tags; one without its ">" runs to the end of the text.
  while (VarPos("<", v, i) > 0) {
    const size_t close = v.find('>', i);  // searched behind the "<" at 1-based i
    r += v.substr(0, i - 1);
    v.erase(0, close == std::string::npos ? std::string::npos : close + 1);
  }

  // 4.
  r += v;
  r = ReplaceAll(r, " &lt; ", " < ");
  r = ReplaceAll(r, " &gt; ", " > ");

  // 5.
  return r;
}

}  // namespace didu::reference
