/*
 * Builds exception text and throws OS errors. FormatMessage swaps each %s or %d for the next
 * argument and %% for a single percent sign. SysErrorMessage looks up the system text for an error
 * code, and RaiseLastOSError puts the code and that text into an EOSError.
 */
#include <cstring>

#include <diduzedido/rtl/Exceptions.h>

namespace didu {

std::string FormatMessage(std::string_view ATemplate, std::initializer_list<std::string_view> AArgs) {
  std::string result;
  result.reserve(ATemplate.size() + 32);
  auto arg = AArgs.begin();
  for (size_t i = 0; i < ATemplate.size(); ++i) {
    char c = ATemplate[i];
    if (c == '%' && i + 1 < ATemplate.size()) {
      char next = ATemplate[i + 1];
      if (next == '%') {
        result += '%';
        ++i;
        continue;
      }
      // A placeholder with no argument left, or any other letter after '%', is copied through
      // literally, as is a lone trailing '%'; surplus arguments are ignored.
      if ((next == 's' || next == 'd') && arg != AArgs.end()) {
        result += *arg++;
        ++i;
        continue;
      }
    }
    result += c;
  }
  return result;
}

std::string SysErrorMessage(int AErrorCode) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not be the buffer.
  return std::string(strerror_r(AErrorCode, buffer, sizeof buffer));
}

void RaiseLastOSError(int AErrorCode) {
  throw EOSError(FormatMessage(messages::SOSError, {std::to_string(AErrorCode), SysErrorMessage(AErrorCode)}));
}

}  // namespace didu
