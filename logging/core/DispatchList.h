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
#include <diduzedido/rtl/SyncObjs.h>

namespace didu {

// A forked child goes on with the forking thread alone: the calls other threads of the
// parent were making never end there, so the child counts only the forking thread's.
struct THandlerRegistration : private detail::TForkRenewable {
  explicit THandlerRegistration(TQLXLoggerBaseOutputHandler* AHandler) : Handler(AHandler) {}

  TQLXLoggerBaseOutputHandler* const Handler;
  mutable std::atomic<uint32_t> Calls{0};

 private:
  void RenewInChild() noexcept override;
};

// Registered handlers first, then managed ones, each in the order of registration.
struct TDispatchList {
  std::vector<std::shared_ptr<const THandlerRegistration>> Registrations;
};

}  // namespace didu
