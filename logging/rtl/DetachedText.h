// What an object value shows in place of an object it no longer refers to: the stand-ins
// that TValue::Detach and TValue::FromException put in the value.
#pragma once

#include <string>
#include <utility>

namespace didu::detail {

struct TDetachedText {
  explicit TDetachedText(std::string AText) : Text(std::move(AText)) {}
  virtual ~TDetachedText() = default;
  std::string Text;
};

// An address as an object value's text shows it: 16 hexadecimal digits.
std::string PointerText(const void* APointer);

}  // namespace didu::detail
