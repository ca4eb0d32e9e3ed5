// Whether an object's class replaces a virtual member function of a base class, so a caller
// can take a faster route that is only equivalent to the base's own implementation.
//
// It reads the vtable layout of the Itanium C++ ABI, which GCC and Clang use on Linux: a
// pointer to a virtual member function holds 1 + the byte offset of its vtable slot, and
// an object's first word points at its vtable. Where that ABI is not in use the answer is
// always "replaced", which keeps callers on the virtual call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace didu {

// The vtable of AObject's dynamic class (its primary one).
inline const void* const* VtableOf(const void* AObject) noexcept {
  const void* const* vtable;
  std::memcpy(&vtable, AObject, sizeof vtable);
  return vtable;
}

// The slot index of a virtual member function of a class without virtual bases, or -1.
template <class Member>
std::ptrdiff_t VirtualSlotOf(Member AMember) noexcept {
#if defined(__GXX_ABI_VERSION)
  struct TRepresentation {
    uintptr_t Pointer;
    ptrdiff_t Adjustment;
  };
  static_assert(sizeof(Member) == sizeof(TRepresentation));
  TRepresentation representation;
  std::memcpy(&representation, &AMember, sizeof representation);
  if ((representation.Pointer & 1) == 0 || representation.Adjustment != 0) return -1;
  return static_cast<std::ptrdiff_t>((representation.Pointer - 1) / sizeof(void*));
#else
  (void)AMember;
  return -1;
#endif
}

// True unless the slot of AObject's class holds the same function as the slot of the
// base's vtable ABaseVtable (taken inside the base's constructor, where an object's vtable
// is the base's own).
inline bool ReplacesVirtual(const void* AObject, const void* const* ABaseVtable, std::ptrdiff_t ASlot) noexcept {
  return ASlot < 0 || ABaseVtable == nullptr || VtableOf(AObject)[ASlot] != ABaseVtable[ASlot];
}

// A class's own vtable, remembered from inside its constructor (where every object's vtable
// is that class's), against which an object of a subclass is asked whether it replaces a slot.
class TOwnVtable {
 public:
  void Remember(const void* AObject) noexcept { FVtable.store(VtableOf(AObject), std::memory_order_relaxed); }
  bool ReplacedIn(const void* AObject, std::ptrdiff_t ASlot) const noexcept {
    return ReplacesVirtual(AObject, FVtable.load(std::memory_order_relaxed), ASlot);
  }

 private:
  std::atomic<const void* const*> FVtable{nullptr};
};

}  // namespace didu
