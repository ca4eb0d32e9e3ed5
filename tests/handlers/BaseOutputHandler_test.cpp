/*
 * Tests the base output handler's gate and lock through small subclasses whose LogOutput records
 * what arrives, throws on demand, logs again from inside, or watches for two threads at once. Each
 * test calls the public Log and checks what reached LogOutput: levels outside the filter, ordinals
 * past 7 and entries sent while inactive never do. The lock tests check that a throwing LogOutput
 * still frees the lock, that the holding thread may re-enter Log, and that concurrent callers are
 * serialized. The last tests read the published properties and their defaults through reflection.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>

#include "support/SampleEntry.h"

namespace didu {
namespace {

using test_support::SampleEntry;

// Records what passes the gate; can be told to fail or to log again from inside.
class TProbeHandler : public TQLXLoggerBaseOutputHandler {
 public:
  using TQLXLoggerBaseOutputHandler::DoStripHtml;

  std::vector<std::string> Received;
  int FailuresLeft = 0;
  // How many times LogOutput calls Log again after recording, which re-enters the handler on the
  // thread that already holds its lock.
  int NestedLogsLeft = 0;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) override {
    // The check comes before the push_back, so a failed entry leaves no trace in Received.
    if (FailuresLeft > 0) {
      --FailuresLeft;
      throw std::runtime_error("disk full");
    }
    Received.push_back(AOutputInformation.ValueOutput);
    if (NestedLogsLeft > 0) {
      --NestedLogsLeft;
      Log(SampleEntry("nested"));
    }
  }
};

// Builds an entry whose level is the given ordinal and whose value is its decimal text, so level 4
// arrives as "[Value: 4]".
TQLXLoggerOutputInformation EntryAt(uint8_t ALevelOrdinal) {
  return SampleEntry(std::to_string(ALevelOrdinal), static_cast<TQLXLoggerLogLevel>(ALevelOrdinal));
}

TEST(BaseOutputHandler, StartsActiveUnnamedNotStrippingAndAcceptingEveryLevel) {
  TProbeHandler handler;
  EXPECT_TRUE(handler.Active());
  EXPECT_TRUE(handler.ApplyOutputParameters());
  EXPECT_FALSE(handler.StripHtml());
  EXPECT_EQ(handler.Name(), "");
  // All eight filter bits are set, one per level ordinal 0 to 7, so the loop below gets 8 entries
  // through.
  EXPECT_EQ(handler.LogLevelFilters().Bits(), 255);
  for (uint8_t level = 0; level <= 7; ++level) handler.Log(EntryAt(level));
  EXPECT_EQ(handler.Received.size(), 8u);
}

TEST(BaseOutputHandler, PassesOnlyTheLevelsOfItsFilter) {
  TProbeHandler handler;
  handler.SetLogLevelFilters({TQLXLoggerLogLevel::Error, TQLXLoggerLogLevel::Custom});
  for (uint8_t level = 0; level <= 7; ++level) handler.Log(EntryAt(level));
  // Only ordinals 4 and 7, the two levels in the filter, get through, in the order they were
  // logged.
  EXPECT_EQ(handler.Received, (std::vector<std::string>{"[Value: 4]", "[Value: 7]"}));
}

TEST(BaseOutputHandler, RefusesLevelOrdinalsPastTheLastLevelWhateverTheFilter) {
  TProbeHandler handler;
  // 8 and 15 share their low three bits with Trace and Custom.
  for (uint8_t level : {8, 9, 15, 128, 255}) handler.Log(EntryAt(level));
  // Nothing arrives although every filter bit is set, so the gate refuses ordinals above 7
  // whatever the filter bits say.
  EXPECT_TRUE(handler.Received.empty());
}

TEST(BaseOutputHandler, DropsEntriesWhileInactiveForGood) {
  TProbeHandler handler;
  handler.SetActive(false);
  handler.Log(SampleEntry("while off"));
  handler.SetActive(true);
  handler.Log(SampleEntry("back on"));
  // The entry logged while inactive is dropped, not held back: only the later one arrives after
  // reactivation.
  EXPECT_EQ(handler.Received, std::vector<std::string>{"[Value: back on]"});
}

TEST(BaseOutputHandler, DoStripHtmlStripsOnlyWhenAskedTo) {
  TProbeHandler handler;
  EXPECT_EQ(handler.DoStripHtml("<b>bold</b> &amp; plain"), "<b>bold</b> &amp; plain");
  handler.SetStripHtml(true);
  EXPECT_EQ(handler.DoStripHtml("<b>bold</b> plain"), "bold plain");
}

TEST(BaseOutputHandler, ClearDoesNothingByDefault) {
  TProbeHandler handler;
  EXPECT_NO_THROW(handler.Clear());
}

TEST(BaseOutputHandler, AFailedWriteReachesTheCallerAndLeavesTheLockFree) {
  auto handler = std::make_shared<TProbeHandler>();
  handler->FailuresLeft = 1;
  EXPECT_THROW(handler->Log(SampleEntry("lost")), std::runtime_error);

  handler->Log(SampleEntry("same thread"));
  // Had the lock stayed with this thread, another thread would wait for it forever. The
  // handler is shared with that thread so that a failing run does not leave it dangling.
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  std::thread other([handler, written] {
    handler->Log(SampleEntry("other thread"));
    written->set_value();
  });
  // Twenty seconds is the bound; on timeout the thread is detached rather than joined, since join
  // would hang, and the shared promise stays alive for it.
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    other.detach();
    FAIL() << "the handler's lock was still held after the failed write";
  }
  other.join();
  EXPECT_EQ(handler->Received, (std::vector<std::string>{"[Value: same thread]", "[Value: other thread]"}));
}

TEST(BaseOutputHandler, TheLockIsReentrantForTheThreadHoldingIt) {
  TProbeHandler handler;
  handler.NestedLogsLeft = 1;
  // The nested Log runs while the outer call still holds the lock; finishing at all shows
  // re-entry, and nested follows outer because it is logged after the push_back.
  handler.Log(SampleEntry("outer"));
  EXPECT_EQ(handler.Received, (std::vector<std::string>{"[Value: outer]", "[Value: nested]"}));
}

// Checks from inside LogOutput that no two threads are ever in it at once.
class TOverlapProbe : public TQLXLoggerBaseOutputHandler {
 public:
  std::atomic<int> Inside{0};
  // Latches true once any overlap is seen and is never reset.
  std::atomic<bool> Overlapped{false};
  int Written = 0;  // guarded by the handler's lock

 protected:
  void LogOutput(const TQLXLoggerOutputInformation&) override {
    // fetch_add returns the previous count, so any non-zero value means another thread was already
    // inside.
    if (Inside.fetch_add(1) != 0) Overlapped = true;
    std::this_thread::yield();
    ++Written;
    Inside.fetch_sub(1);
  }
};

TEST(BaseOutputHandler, WritesOneEntryAtATimeAcrossThreads) {
  TOverlapProbe handler;
  constexpr int Threads = 4, EntriesPerThread = 2000;
  const TQLXLoggerOutputInformation entry = SampleEntry("x");
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < EntriesPerThread; ++i) handler.Log(entry);
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_FALSE(handler.Overlapped);
  // Written is a plain int; reaching exactly 4 × 2000 = 8000 relies on the lock serializing every
  // increment.
  EXPECT_EQ(handler.Written, Threads * EntriesPerThread);
}

TEST(BaseOutputHandler, PublishesItsSettingsInOrderWithTheirAccessors) {
  const TRttiType* type = TypeInfoOf<TQLXLoggerBaseOutputHandler>();
  std::vector<std::string> names;
  for (const auto& property : type->GetDeclaredProperties()) {
    EXPECT_EQ(property->Visibility(), TMemberVisibility::mvPublished) << property->Name();
    names.push_back(property->Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Active", "ApplyOutputParameters", "Name", "StripHtml", "Asynchronous",
                                             "QueueCapacity", "QueueFullPolicy"}));
  EXPECT_TRUE(type->InheritsFrom(TypeInfoOf<TPersistent>()));

  TProbeHandler handler;
  // Setting through reflection reaches the same state the accessors read below.
  type->GetProperty("Active")->SetValue(&handler, TValue(false));
  type->GetProperty("ApplyOutputParameters")->SetValue(&handler, TValue(false));
  type->GetProperty("Name")->SetValue(&handler, TValue(std::string("main")));
  type->GetProperty("StripHtml")->SetValue(&handler, TValue(true));
  EXPECT_FALSE(handler.Active());
  EXPECT_FALSE(handler.ApplyOutputParameters());
  EXPECT_EQ(handler.Name(), "main");
  EXPECT_TRUE(handler.StripHtml());
  EXPECT_EQ(type->GetProperty("Name")->GetValue(&handler).AsType<std::string>(), "main");
  EXPECT_FALSE(type->GetProperty("StripHtml")->Default().AsType<bool>());
  // Written by a stream only when they differ, so streams of synchronous handlers stay as
  // they were.
  EXPECT_FALSE(type->GetProperty("Asynchronous")->Default().AsType<bool>());
  EXPECT_EQ(type->GetProperty("QueueCapacity")->Default().AsType<int32_t>(), 8192);
  EXPECT_EQ(type->GetProperty("QueueFullPolicy")->Default().AsType<TQLXLoggerQueueFullPolicy>(),
            TQLXLoggerQueueFullPolicy::qfpWait);
}

// The base class has no name registration, so a lookup by its class name yields nullptr.
TEST(BaseOutputHandler, IsNotRegisteredByName) { EXPECT_EQ(GetClass("TQLXLoggerBaseOutputHandler"), nullptr); }

}  // namespace
}  // namespace didu
