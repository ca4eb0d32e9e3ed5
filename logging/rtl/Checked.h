// Overflow-checked integer arithmetic: a result that leaves its type's range raises
// EIntOverflow instead of wrapping.
#pragma once

#include <concepts>
#include <string>

#include <diduzedido/rtl/Exceptions.h>

namespace didu {

[[noreturn]] inline void RaiseIntOverflow() { throw EIntOverflow(std::string(messages::SIntOverflow)); }

template <std::integral T>
T CheckedAdd(T ALeft, T ARight) {
  T result;
  if (__builtin_add_overflow(ALeft, ARight, &result)) RaiseIntOverflow();
  return result;
}

template <std::integral T>
T CheckedSub(T ALeft, T ARight) {
  T result;
  if (__builtin_sub_overflow(ALeft, ARight, &result)) RaiseIntOverflow();
  return result;
}

template <std::integral T>
T CheckedMul(T ALeft, T ARight) {
  T result;
  if (__builtin_mul_overflow(ALeft, ARight, &result)) RaiseIntOverflow();
  return result;
}

// Narrows with a range check, for results computed in a wider type.
template <std::integral To, std::integral From>
To CheckedCast(From AValue) {
  To result;
  if (__builtin_add_overflow(AValue, From{0}, &result)) RaiseIntOverflow();
  return result;
}

}  // namespace didu
