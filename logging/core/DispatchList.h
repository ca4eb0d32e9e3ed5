// The handlers a logger dispatches to, as one list that stays unchanged once published:
// registering or unregistering publishes a new one. Each entry of the list counts the calls
// into its handler under way, on any thread, so that unregistering can wait for them to end
// and its caller may then free the handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <diduzedido/handlers/BaseOutputHandler.h>

namespace didu {

struct THandlerRegistration {
  explicit THandlerRegistration(TQLXLoggerBaseOutputHandler* AHandler) noexcept : Handler(AHandler) {}

  TQLXLoggerBaseOutputHandler* const Handler;
  mutable std::atomic<uint32_t> Calls{0};
};

// Registered handlers first, then managed ones, each in the order of registration.
struct TDispatchList {
  std::vector<std::shared_ptr<const THandlerRegistration>> Registrations;
};

}  // namespace didu
