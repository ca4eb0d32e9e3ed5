// A text cut at every separator: "a;;b" gives "a", "", "b"; "" gives one empty part.
#pragma once

#include <string_view>
#include <vector>

namespace didu {

inline std::vector<std::string_view> SplitText(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = AText.find(ASeparator); at != std::string_view::npos; at = AText.find(ASeparator, start)) {
    parts.push_back(AText.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(AText.substr(start));
  return parts;
}

}  // namespace didu
