// TSet<E>: a set over an enumeration with at most eight members, stored in one byte
// (bit n = the member with ordinal n), as the stored configuration formats expect.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace didu {

template <class E>
  requires std::is_enum_v<E>
class TSet {
 public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> AMembers) noexcept {
    for (E member : AMembers) Include(member);
  }
  static constexpr TSet FromBits(uint8_t ABits) noexcept {
    TSet result;
    result.FBits = ABits;
    return result;
  }

  constexpr bool Contains(E AMember) const noexcept { return (FBits & Mask(AMember)) != 0; }
  constexpr TSet& Include(E AMember) noexcept {
    FBits = static_cast<uint8_t>(FBits | Mask(AMember));
    return *this;
  }
  constexpr TSet& Exclude(E AMember) noexcept {
    FBits = static_cast<uint8_t>(FBits & ~Mask(AMember));
    return *this;
  }
  constexpr uint8_t Bits() const noexcept { return FBits; }
  constexpr bool Empty() const noexcept { return FBits == 0; }

  constexpr TSet operator+(TSet AOther) const noexcept { return FromBits(FBits | AOther.FBits); }
  constexpr TSet operator-(TSet AOther) const noexcept { return FromBits(FBits & ~AOther.FBits); }
  constexpr TSet operator*(TSet AOther) const noexcept { return FromBits(FBits & AOther.FBits); }
  constexpr bool operator==(const TSet&) const noexcept = default;

 private:
  static constexpr uint8_t Mask(E AMember) noexcept {
    return static_cast<uint8_t>(1u << (static_cast<unsigned>(AMember) & 7u));
  }
  uint8_t FBits = 0;
};

}  // namespace didu
