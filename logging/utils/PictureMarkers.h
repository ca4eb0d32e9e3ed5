// The markers around a picture's bytes in an entry's text.
#pragma once

#include <string_view>

namespace didu {

inline constexpr std::string_view kBeginPicture = "#BEGINPIC#";
inline constexpr std::string_view kEndPicture = "#ENDPIC#";

}  // namespace didu
