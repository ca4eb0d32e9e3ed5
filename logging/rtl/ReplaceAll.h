// Every occurrence of a text replaced, for narrow and UTF-16 strings alike.
#pragma once

#include <cstddef>

namespace didu {

// AText with every non-overlapping AOld, left to right, replaced by ANew; an empty AOld
// changes nothing.
template <typename TString>
TString ReplaceAll(const TString& AText, const TString& AOld, const TString& ANew) {
  if (AOld.empty()) return AText;
  TString result;
  result.reserve(AText.size());
  size_t from = 0;
  for (size_t at = AText.find(AOld); at != TString::npos; at = AText.find(AOld, from)) {
    result.append(AText, from, at - from);
    result += ANew;
    from = at + AOld.size();
  }
  result.append(AText, from, TString::npos);
  return result;
}

}  // namespace didu
