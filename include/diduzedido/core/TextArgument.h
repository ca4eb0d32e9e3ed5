// A text passed straight to a level entry point ("Debug(\"...\")", a std::string, a view). It
// becomes a string value like any other, held in a value that its thread keeps from one call
// to the next, so that the call costs no heap copy of the text: the value's buffer is reused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Values.h>

namespace didu {

namespace detail {

// The text a string-like argument stands for, as a string value built from it would hold it.
template <class T>
std::string_view TextOf(const T& AText) noexcept requires IsStringLike<T> {
  if constexpr (std::is_pointer_v<T>)
    return AText ? std::string_view(AText) : std::string_view();
  else if constexpr (IsCharArray<T>)
    return std::string_view(AText, std::char_traits<char>::length(AText));  // a literal: up to its zero
  else
    return std::string_view(AText);
}

// The value a thread's text arguments are held in, lent to one call at a time.
struct TKeptText {
  TValue Value;
  bool Lent = false;
};

}  // namespace detail

class TTextArgument {
 public:
  // Makes AKept's value a string value holding AText, unless a call under way has it lent
  // already (a handler that logs), the text is long or there is no AKept (the thread's storage
  // is gone): then a value of its own.
  TTextArgument(detail::TKeptText* AKept, std::string_view AText) {
    if (!AKept || AKept->Lent || AText.size() > kKeptTextLimit) {
      FOwn.AssignText(AText);
      return;
    }
    AKept->Value.AssignText(AText);
    FValue = &AKept->Value;
    FKept = AKept;
    AKept->Lent = true;
  }
  ~TTextArgument() {
    if (FKept) FKept->Lent = false;
  }
  TTextArgument(const TTextArgument&) = delete;
  TTextArgument& operator=(const TTextArgument&) = delete;

  const TValue& Value() const noexcept { return *FValue; }

 private:
  // A longer text gets a value of its own, so that a logger does not hold on to a huge buffer.
  static constexpr size_t kKeptTextLimit = 64 * 1024;

  TValue FOwn;
  const TValue* FValue = &FOwn;
  detail::TKeptText* FKept = nullptr;
};

}  // namespace didu
