// An object made once and never destroyed. What the library keeps for the whole process
// (registries, settings, caches) must still be there for a static destructor or an
// atexit handler that logs after main, whatever order the process tears its objects
// down in; the operating system takes the memory back when the process ends.
#pragma once

#include <new>
#include <utility>

namespace didu {

template <class T>
class TImmortal {
 public:
  template <class... TArgs>
  explicit TImmortal(TArgs&&... AArgs) {
    ::new (static_cast<void*>(FStorage)) T(std::forward<TArgs>(AArgs)...);
  }
  TImmortal(const TImmortal&) = delete;
  TImmortal& operator=(const TImmortal&) = delete;

  T& operator*() noexcept { return *Get(); }
  T* operator->() noexcept { return Get(); }

 private:
  T* Get() noexcept { return std::launder(reinterpret_cast<T*>(FStorage)); }

  alignas(T) unsigned char FStorage[sizeof(T)];
};

}  // namespace didu
