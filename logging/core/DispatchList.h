// The handlers a logger dispatches to, as one list that stays unchanged once published:
// registering or unregistering publishes a new one. Each entry of the list counts the calls
// into its handler under way, on any thread, so that unregistering can wait for them to end
// and its caller may then free the handler.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/SyncObjs.h>

namespace didu {

// The calls are counted in shards, one cache line each, a thread always in the same one: two
// threads logging at once then never write the same line, as one shared count would have
// them do twice per handler and entry. A forked child goes on with the forking thread alone:
// the calls other threads of the parent were making never end there, so the child counts
// only the forking thread's.
class THandlerRegistration final : private detail::TForkRenewable {
 public:
  explicit THandlerRegistration(TQLXLoggerBaseOutputHandler* AHandler) : Handler(AHandler) {}

  TQLXLoggerBaseOutputHandler* const Handler;

  // A call of the calling thread begins or ends. Entering is sequentially consistent, so
  // that it pairs with the unregistering thread's reading of the counts.
  void Enter() const noexcept { ThisThreadsShard().Calls.fetch_add(1, std::memory_order_seq_cst); }
  void Leave() const noexcept { ThisThreadsShard().Calls.fetch_sub(1, std::memory_order_release); }
  // Returns once every call that had begun when it was called has ended.
  void AwaitCallsEnded() const noexcept;

 private:
  struct alignas(64) TShard {
    std::atomic<uint32_t> Calls{0};
  };
  static constexpr size_t kShards = 16;

  TShard& ThisThreadsShard() const noexcept;
  void RenewInChild() noexcept override;

  mutable std::array<TShard, kShards> FShards;
};

// Registered handlers first, then managed ones, each in the order of registration.
struct TDispatchList {
  std::vector<std::shared_ptr<const THandlerRegistration>> Registrations;
};

}  // namespace didu
