// A per-thread object that is made on first use and that callers can tell is gone. A
// thread's thread_local objects are destroyed when it ends, the main thread's when main
// returns; yet a thread_local destructor of the user's, a static destructor or an atexit
// handler may log after that. Such late callers get nullptr and use a temporary of their
// own instead of touching a destroyed object.
#pragma once

#include <cstdint>
#include <utility>

// Thread-locals read on every entry. In a shared library the default model reaches them
// through a call into the dynamic linker; the initial-exec model reads them at a fixed offset,
// at the price of a few bytes of the static TLS space a library loaded by dlopen draws from.
#define DIDU_ENTRY_PATH_TLS [[gnu::tls_model("initial-exec")]]

namespace didu {

template <class T>
class TThreadLocalSlot {
 public:
  // The calling thread's object if it has one; makes none.
  static T* Peek() noexcept { return tState == TState::Alive ? tObject : nullptr; }

  // The calling thread's object, or nullptr once it has been destroyed.
  static T* Get() {
    if (tState == TState::Alive) [[likely]]
      return tObject;
    if (tState == TState::Gone) return nullptr;
    return Make();
  }

 private:
  enum class TState : uint8_t { Unmade, Alive, Gone };

  // The only member with a destructor: touching it on first use has the runtime call its
  // destructor when the thread ends, after every thread_local made later.
  struct TOwner {
    bool Armed = false;
    ~TOwner() {
      tState = TState::Gone;
      delete std::exchange(tObject, nullptr);
    }
  };

  static T* Make() {
    tObject = new T();
    tOwner.Armed = true;
    tState = TState::Alive;
    return tObject;
  }

  // Trivially destructible, so they keep their values until the thread's storage is freed.
  DIDU_ENTRY_PATH_TLS static inline thread_local constinit T* tObject = nullptr;
  DIDU_ENTRY_PATH_TLS static inline thread_local constinit TState tState = TState::Unmade;
  static inline thread_local TOwner tOwner;
};

}  // namespace didu
