// A text passed straight to a level entry point ("Debug(\"...\")", a std::string, a view). It
// becomes a string value like any other, held in a value that its logger keeps from one call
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

}  // namespace detail

class TTextArgument {
 public:
  // Makes AKept a string value holding AText, unless a call under way has it lent already (a
  // handler that logs through the same logger) or the text is long: then a value of its own.
  TTextArgument(TValue& AKept, bool& AKeptLent, std::string_view AText) {
    if (AKeptLent || AText.size() > kKeptTextLimit) {
      FOwn.AssignText(AText);
      return;
    }
    AKept.AssignText(AText);
    FValue = &AKept;
    FKeptLent = &AKeptLent;
    AKeptLent = true;
  }
  ~TTextArgument() {
    if (FKeptLent) *FKeptLent = false;
  }
  TTextArgument(const TTextArgument&) = delete;
  TTextArgument& operator=(const TTextArgument&) = delete;

  const TValue& Value() const noexcept { return *FValue; }

 private:
  // A longer text gets a value of its own, so that a logger does not hold on to a huge buffer.
  static constexpr size_t kKeptTextLimit = 64 * 1024;

  TValue FOwn;
  const TValue* FValue = &FOwn;
  bool* FKeptLent = nullptr;
};

}  // namespace didu
