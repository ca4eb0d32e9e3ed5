// Case-insensitive comparison of names that may hold any Unicode text.
#pragma once

#include <string>
#include <string_view>

namespace didu {

// The form in which INI and registry names are compared: each character through the simple
// Unicode upper-case mapping (ASCII only when the system has no UTF-8 locale data). Bytes
// that are not valid UTF-8 are kept as they are, so distinct names never fold together.
std::string FoldNameCase(std::string_view AName);

}  // namespace didu
