/*
 * Runs the library's own type registrations lazily, the first time any caller asks, in the order
 * listed in kBuiltInTypes. A mutex lets only one thread run them. An acquire/release flag lets
 * later callers return without taking that lock.
 */
#include "rtl/BuiltInTypes.h"

#include <atomic>
#include <mutex>

namespace didu {

namespace {

// Ancestors before descendants, so each class finds its parent described.
constexpr void (*kBuiltInTypes[])() = {
    &builtin::ReflectClasses,
    &builtin::ReflectLoggerEnumerationNames,
    &builtin::ReflectOutputFormats,
    &builtin::ReflectValidations,
    &builtin::ReflectBaseOutputHandler,
    &builtin::ReflectCustomFileOutputHandler,
    &builtin::ReflectConsoleOutputHandler,
    &builtin::ReflectTextOutputHandler,
    &builtin::ReflectJsonOutputHandler,
    &builtin::ReflectTerminalOutputHandler,
    &builtin::ReflectHtmlOutputHandler,
    &builtin::ReflectLogger,
    &builtin::ReflectConfigurationSavers,
};

constinit std::mutex gDescribing;
// Set while this thread runs the registrations. A registration that calls DescribeBuiltInTypes
// again returns at once instead of locking gDescribing a second time, which a std::mutex does not
// allow.
constinit thread_local bool tDescribing = false;

}  // namespace

constinit std::atomic<bool> detail::gBuiltInTypesDescribed{false};

void detail::DescribeBuiltInTypes() noexcept {
  // Fast path: this acquire load pairs with the release store below, so a caller that sees true
  // also sees every registration made.
  if (gBuiltInTypesDescribed.load(std::memory_order_acquire) || tDescribing) return;
  std::lock_guard guard(gDescribing);
  // Checked again under the lock, since another thread may have finished while this one waited;
  // the mutex already orders this load, so relaxed is enough.
  if (gBuiltInTypesDescribed.load(std::memory_order_relaxed)) return;
  struct TOnThisThread {
    TOnThisThread() { tDescribing = true; }
    ~TOnThisThread() { tDescribing = false; }
  } describing;
  for (void (*describe)() : kBuiltInTypes) describe();
  // Stored only after every registration has run, so the fast path never skips a half-finished
  // set.
  gBuiltInTypesDescribed.store(true, std::memory_order_release);
}

}  // namespace didu
