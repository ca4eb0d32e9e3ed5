// Handlers that write in the background: nothing lost, torn or reordered under load, errors
// that reach OnError (or the debug channel) instead of the caller, the moments that flush
// (Flush, unregistering, freeing, exit) and the settings in every store.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/handlers/TextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "config/HookCountingLogger.h"
#include "rtl/DebugOutput.h"
#include "support/ForkedChildren.h"
#include "support/SampleEntry.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::RunForkedChildren;
using test_support::SampleEntry;
using test_support::SampleLine;
using test_support::THookCountingLogger;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  std::istringstream stream(AText);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<TQLXLoggerTextOutputHandler> AsynchronousTextHandler(const std::string& AFileName) {
  auto handler = std::make_unique<TQLXLoggerTextOutputHandler>(AFileName);
  handler->SetAsynchronous(true);
  return handler;
}

class AsynchronousHandlerTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  std::string FName = FDir.File("out.log");
};

// Every line once, whole, and each thread's lines in the order it logged them.
TEST_F(AsynchronousHandlerTest, ManyThreadsLoseTearAndReorderNothing) {
  constexpr int kThreads = 8;
  constexpr int kEntriesEach = 100000;
  auto handler = AsynchronousTextHandler(FName);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&handler, t] {
      TQLXLoggerOutputInformation entry = SampleEntry("");
      for (int i = 0; i < kEntriesEach; ++i) {
        entry.ValueOutput = "[Value: " + std::to_string(t) + " " + std::to_string(i) + "]";
        handler->Log(entry);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  handler->Flush();
  EXPECT_EQ(handler->WriteErrors(), 0u);

  std::vector<int> next(kThreads, 0);
  size_t count = 0;
  for (const std::string& line : Lines(ReadFileBytes(FName))) {
    int thread = -1, index = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[2024-05-06 07:08:09][Debug][Value: %d %d][Type: string]", &thread, &index), 2)
        << line;
    ASSERT_EQ(line, SampleLine(std::to_string(thread) + " " + std::to_string(index)));
    ASSERT_EQ(index, next[static_cast<size_t>(thread)]) << "thread " << thread << " out of order";
    ++next[static_cast<size_t>(thread)];
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads) * kEntriesEach);
}

// The error of a write can no longer reach the logging call: it reaches OnError with the
// file and the reason, is counted, and the handler goes on.
TEST_F(AsynchronousHandlerTest, WriteErrorsReachOnErrorWithTheFileAndTheReason) {
  struct TCase {
    const char* Label;
    std::string FileName;
    std::string Reason;
  };
  const std::vector<TCase> cases = {
      {"missing folder", FDir.File("missing/out.log"), "No such file or directory"},
      {"full disk", "/dev/full", "No space left on device"},
  };
  for (const TCase& failing : cases) {
    SCOPED_TRACE(failing.Label);
    auto handler = AsynchronousTextHandler(failing.FileName);
    std::mutex lock;
    std::vector<std::string> errors;
    handler->OnError = [&](TObject* ASender, const std::exception& AError) {
      EXPECT_EQ(ASender, handler.get());
      const std::lock_guard guard(lock);
      errors.emplace_back(AError.what());
    };
    EXPECT_NO_THROW(handler->Log(SampleEntry("lost")));
    handler->Flush();
    EXPECT_EQ(handler->WriteErrors(), 1u);
    const std::lock_guard guard(lock);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(failing.FileName), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(failing.Reason), std::string::npos) << errors[0];
  }
}

TEST_F(AsynchronousHandlerTest, WithoutOnErrorTheErrorGoesToTheDebugChannel) {
  std::mutex lock;
  std::string reported;
  TScopedDebugOutputSink sink{[&](std::string_view AText) {
    const std::lock_guard guard(lock);
    reported += AText;
  }};
  auto handler = AsynchronousTextHandler(FDir.File("missing/out.log"));
  handler->Log(SampleEntry("lost"));
  handler->Flush();
  const std::lock_guard guard(lock);
  EXPECT_NE(reported.find("TQLXLoggerTextOutputHandler: "), std::string::npos) << reported;
  EXPECT_NE(reported.find("missing/out.log"), std::string::npos) << reported;
}

// Each way a handler leaves writes what it had accepted.
TEST_F(AsynchronousHandlerTest, UnregisteringFreeingAndSwitchingOffWriteWhatWasAccepted) {
  const auto logTen = [](TQLXLoggerBaseOutputHandler& AHandler) {
    for (int i = 0; i < 10; ++i) AHandler.Log(SampleEntry(std::to_string(i)));
  };
  {
    auto handler = AsynchronousTextHandler(FDir.File("freed.log"));
    logTen(*handler);
  }
  EXPECT_EQ(Lines(ReadFileBytes(FDir.File("freed.log"))).size(), 10u);

  auto unregistered = AsynchronousTextHandler(FDir.File("unregistered.log"));
  {
    TQLXCustomLogger logger;
    logger.RegisterOutputHandler(unregistered.get());
    logTen(*unregistered);
    logger.UnregisterOutputHandler(unregistered.get());
    EXPECT_EQ(Lines(ReadFileBytes(FDir.File("unregistered.log"))).size(), 10u);
  }

  auto switched = AsynchronousTextHandler(FDir.File("switched.log"));
  logTen(*switched);
  switched->SetAsynchronous(false);
  switched->Log(SampleEntry("synchronous"));
  const std::vector<std::string> lines = Lines(ReadFileBytes(FDir.File("switched.log")));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.back(), SampleLine("synchronous"));
}

// A handler that is never freed is written out by exit(), and a forked child writes its
// own entries only, through a writer of its own (the queue a child inherits empty is the
// writer's own test).
TEST_F(AsynchronousHandlerTest, ExitWritesWhatIsQueuedAndAForkedChildStartsEmpty) {
  if (test_support::kThreadSanitizer)
    GTEST_SKIP() << "the child's writer would start a thread, which ThreadSanitizer ends";
  auto* leaked = AsynchronousTextHandler(FName).release();
  leaked->Log(SampleEntry("parent"));
  // The writer's thread must not be inside malloc at the fork: a sanitizer's allocator,
  // unlike the C library's, may then stay locked for good in the child.
  leaked->Flush();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 1000; ++i) leaked->Log(SampleEntry("child"));
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  leaked->Flush();
  const std::vector<std::string> lines = Lines(ReadFileBytes(FName));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), SampleLine("child")), 1000);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), SampleLine("parent")), 1);
  delete leaked;
}

// ---- Settings

TEST_F(AsynchronousHandlerTest, BadSettingsAreRefused) {
  TQLXLoggerTextOutputHandler handler(FName);
  EXPECT_THROW(handler.SetQueueCapacity(0), EArgumentOutOfRangeException);
  EXPECT_EQ(handler.QueueCapacity(), 8192);
}

// Saved and loaded by every store; a synchronous handler with the defaults stores nothing
// new, so files saved before stay as they are, and a save keeps the keys a store held,
// rewritten with the current value, so a stale one never comes back.
TEST_F(AsynchronousHandlerTest, EveryStoreKeepsTheSettingsAndDefaultsAddNothing) {
  TScopedEnv registryStore{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
  const std::string ini = FDir.File("logger.ini");
  TQLXLoggerTextOutputHandler plain(FName);
  plain.SaveConfigurationToFile(ini, "Handler");
  EXPECT_EQ(ReadFileBytes(ini).find("Asynchronous"), std::string::npos) << ReadFileBytes(ini);

  TQLXLoggerTextOutputHandler saved(FName);
  saved.SetQueueCapacity(16);
  saved.SetQueueFullPolicy(TQLXLoggerQueueFullPolicy::qfpDrop);
  saved.SetAsynchronous(true);
  TMemoryStream stream;
  saved.SaveConfigurationToFile(ini, "Handler");
  saved.SaveConfigurationToRegistry("Vendor\\App");
  saved.SaveConfigurationToStream(stream);
  stream.SetPosition(0);

  const auto expectSaved = [](const TQLXLoggerTextOutputHandler& ALoaded) {
    EXPECT_TRUE(ALoaded.Asynchronous());
    EXPECT_EQ(ALoaded.QueueCapacity(), 16);
    EXPECT_EQ(ALoaded.QueueFullPolicy(), TQLXLoggerQueueFullPolicy::qfpDrop);
  };
  TQLXLoggerTextOutputHandler fromIni(FName), fromRegistry(FName), fromStream(FName);
  fromIni.LoadConfigurationFromFile(ini, "Handler");
  fromRegistry.LoadConfigurationFromRegistry("Vendor\\App");
  fromStream.LoadConfigurationFromStream(stream);
  expectSaved(fromIni);
  expectSaved(fromRegistry);
  expectSaved(fromStream);

  // Back to the defaults: the keys stay, with the defaults in them.
  plain.SaveConfigurationToFile(ini, "Handler");
  plain.SaveConfigurationToRegistry("Vendor\\App");
  const std::string defaults = ReadFileBytes(ini);
  for (const char* key : {"Asynchronous=0", "QueueCapacity=8192", "QueueFullPolicy=0"})
    EXPECT_NE(defaults.find(key), std::string::npos) << key << " in " << defaults;
  TQLXLoggerTextOutputHandler reloadedIni(FName), reloadedRegistry(FName);
  reloadedIni.SetAsynchronous(true);
  reloadedRegistry.SetAsynchronous(true);
  reloadedIni.LoadConfigurationFromFile(ini, "Handler");
  reloadedRegistry.LoadConfigurationFromRegistry("Vendor\\App");
  for (const TQLXLoggerTextOutputHandler* reloaded : {&reloadedIni, &reloadedRegistry}) {
    EXPECT_FALSE(reloaded->Asynchronous());
    EXPECT_EQ(reloaded->QueueCapacity(), 8192);
    EXPECT_EQ(reloaded->QueueFullPolicy(), TQLXLoggerQueueFullPolicy::qfpWait);
  }
}

TEST_F(AsynchronousHandlerTest, AnUnusableStoredCapacityOrPolicyReadsAsTheDefault) {
  const std::string ini = FDir.File("logger.ini");
  WriteFileBytes(
      ini, "[Handler.TQLXLoggerTextOutputHandler]\r\nAsynchronous=1\r\nQueueCapacity=-5\r\nQueueFullPolicy=9\r\n");
  TQLXLoggerTextOutputHandler loaded(FName);
  loaded.LoadConfigurationFromFile(ini, "Handler");
  EXPECT_TRUE(loaded.Asynchronous());
  EXPECT_EQ(loaded.QueueCapacity(), 8192);
  EXPECT_EQ(loaded.QueueFullPolicy(), TQLXLoggerQueueFullPolicy::qfpWait);
}

// ---- What the queue carries, and faults of single entries

// A handler that holds its writing thread back while a test changes what the caller logged.
class TAsyncHeldJsonHandler : public TQLXLoggerJsonOutputHandler {
 public:
  using TQLXLoggerJsonOutputHandler::TQLXLoggerJsonOutputHandler;
  TCriticalSection& Lock() { return CriticalSection(); }
};

// The entry is written after the caller's object changed (or was freed at the end of its
// catch block): what it showed when it was logged is what the file gets.
TEST_F(AsynchronousHandlerTest, AnObjectLoggedByReferenceIsWrittenAsItWasWhenLogged) {
  auto handler = std::make_unique<TAsyncHeldJsonHandler>(FDir.File("out.jsonl"));
  handler->SetAsynchronous(true);
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.RegisterOutputHandler(handler.get());
  auto error = std::make_unique<EConvertError>("disk full");
  handler->Lock().Enter();
  logger.Exception(*error);
  *error = EConvertError("another entry's text");
  error.reset();
  handler->Lock().Leave();
  handler->Flush();
  const nlohmann::json line = nlohmann::json::parse(Lines(ReadFileBytes(FDir.File("out.jsonl"))).at(0));
  EXPECT_EQ(line["value"], "disk full");
  EXPECT_EQ(line["type"], "EConvertError");
}

// A foreign exception and the library's own nested in it are written by the writing
// thread after both are gone: the entries hold what they said.
TEST_F(AsynchronousHandlerTest, AForeignExceptionIsWrittenAfterItIsGone) {
  auto handler = std::make_unique<TAsyncHeldJsonHandler>(FDir.File("out.jsonl"));
  handler->SetAsynchronous(true);
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.RegisterOutputHandler(handler.get());
  handler->Lock().Enter();
  try {
    try {
      throw EConvertError(std::string(100, 'x'));  // beyond the short-string buffer
    } catch (...) {
      std::throw_with_nested(std::runtime_error("import failed"));
    }
  } catch (const std::exception& error) {
    logger.Exception(error);
  }
  handler->Lock().Leave();
  handler->Flush();
  const std::vector<std::string> lines = Lines(ReadFileBytes(FDir.File("out.jsonl")));
  ASSERT_EQ(lines.size(), 2u);
  const nlohmann::json outer = nlohmann::json::parse(lines[0]);
  const nlohmann::json inner = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(outer["value"], "import failed");
  EXPECT_EQ(outer["type"], "std::runtime_error");
  EXPECT_EQ(inner["value"], std::string(100, 'x'));
  EXPECT_EQ(inner["type"], "EConvertError");
  EXPECT_EQ(inner["parent"], outer["id"]);
}

// One entry that cannot be written is reported and counted alone; the rest of its batch is
// written, by the base's batch writer and by a file handler's alike. A write that fails for
// a whole batch counts every entry of it.
TEST_F(AsynchronousHandlerTest, AFailingEntryCostsItselfAndWriteErrorsCountsEntries) {
  struct TFailingText : TQLXLoggerTextOutputHandler {
    using TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler;
    std::string GetOutputText(const TQLXLoggerOutputInformation& AEntry) override {
      if (AEntry.ValueOutput == "[Value: bad]") throw EConvertError("unwritable entry");
      return TQLXLoggerTextOutputHandler::GetOutputText(AEntry);
    }
  };
  struct TFailingCounter : TQLXLoggerBaseOutputHandler {
    std::atomic<int> Written{0};
    void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
      if (AEntry.ValueOutput == "[Value: bad]") throw EConvertError("unwritable entry");
      ++Written;
    }
  };
  constexpr int kEntries = 3000;
  const auto logWithOneBad = [](TQLXLoggerBaseOutputHandler& AHandler, int& AReported) {
    AHandler.OnError = [&](TObject*, const std::exception&) { ++AReported; };
    AHandler.SetAsynchronous(true);
    for (int i = 0; i < kEntries; ++i) AHandler.Log(SampleEntry(i == kEntries / 2 ? "bad" : std::to_string(i)));
    AHandler.Flush();
    EXPECT_EQ(AHandler.WriteErrors(), 1u);
    EXPECT_EQ(AHandler.DroppedEntries(), 0u);
  };
  int reported = 0;
  auto text = std::make_unique<TFailingText>(FName);
  logWithOneBad(*text, reported);
  EXPECT_EQ(Lines(ReadFileBytes(FName)).size(), size_t{kEntries - 1});
  auto counter = std::make_unique<TFailingCounter>();
  logWithOneBad(*counter, reported);
  EXPECT_EQ(counter->Written, kEntries - 1);
  EXPECT_EQ(reported, 2);

  auto full = AsynchronousTextHandler("/dev/full");
  full->OnError = [](TObject*, const std::exception&) {};
  for (int i = 0; i < 631; ++i) full->Log(SampleEntry(std::to_string(i)));
  full->Flush();
  EXPECT_EQ(full->WriteErrors(), 631u);
}

// Threads that go on logging cannot keep exit() writing for ever: what was accepted when it
// began is written, later entries of other threads are dropped.
TEST_F(AsynchronousHandlerTest, ExitEndsWhileOtherThreadsKeepLogging) {
  if (test_support::kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer ends the threads a forked child starts";
  for (const auto policy : {TQLXLoggerQueueFullPolicy::qfpWait, TQLXLoggerQueueFullPolicy::qfpDrop}) {
    SCOPED_TRACE(static_cast<int>(policy));
    const std::string name = FDir.File("exit" + std::to_string(static_cast<int>(policy)) + ".log");
    const auto started = std::chrono::steady_clock::now();
    const std::vector<int> codes = RunForkedChildren(1, [&](int) -> bool {
      auto* handler = AsynchronousTextHandler(name).release();
      handler->SetQueueCapacity(64);
      handler->SetQueueFullPolicy(policy);
      for (int t = 0; t < 4; ++t)
        std::thread([handler] {
          for (;;) handler->Log(SampleEntry("busy"));
        }).detach();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      handler->Log(SampleEntry("last before exit"));
      std::exit(0);
    });
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A full queue may drop the last entry too when the policy says so.
    const std::vector<std::string> lines = Lines(ReadFileBytes(name));
    const auto last = std::count(lines.begin(), lines.end(), SampleLine("last before exit"));
    EXPECT_EQ(last, policy == TQLXLoggerQueueFullPolicy::qfpWait ? 1 : last);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), SampleLine("busy")), std::ssize(lines) - last);
  }
}

// Switched off and on by another thread while threads log: every thread's lines keep their order.
TEST_F(AsynchronousHandlerTest, SwitchingFromAnotherThreadKeepsEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 5000;
  auto handler = std::make_unique<TQLXLoggerTextOutputHandler>(FName);
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (bool on = true; !done; on = !on) handler->SetAsynchronous(on);
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEntries; ++i) handler->Log(SampleEntry(std::to_string(t) + ":" + std::to_string(i)));
    });
  for (std::thread& producer : producers) producer.join();
  done = true;
  switcher.join();
  handler->Flush();
  std::vector<int> next(kThreads, 0);
  const std::vector<std::string> lines = Lines(ReadFileBytes(FName));
  ASSERT_EQ(lines.size(), size_t{kThreads * kEntries});
  for (const std::string& line : lines) {
    int thread = 0, sequence = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "[2024-05-06 07:08:09][Debug][Value: %d:%d]", &thread, &sequence), 2) << line;
    ASSERT_EQ(sequence, next[thread]) << "thread " << thread;
    ++next[thread];
  }
}

// A class of the user's that writes entries itself and forgets to finish its asynchronous
// writing: deleted, it still has every queued entry written while it is whole; living
// where delete cannot reach it, its first asynchronous entry says what is wrong.
TEST_F(AsynchronousHandlerTest, AUserClassNeedNotFinishItsWritingWhenDeleted) {
  struct TSlowCounter : TQLXLoggerBaseOutputHandler {
    explicit TSlowCounter(std::atomic<int>& ACount) : Count(ACount) {}
    void LogOutput(const TQLXLoggerOutputInformation&) override {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      ++Count;
    }
    std::atomic<int>& Count;
  };
  std::atomic<int> count{0};
  auto handler = std::make_unique<TSlowCounter>(count);
  handler->SetAsynchronous(true);
  for (int i = 0; i < 500; ++i) handler->Log(SampleEntry("entry"));
  handler.reset();
  EXPECT_EQ(count, 500);

  TSlowCounter onTheStack(count);
  onTheStack.SetAsynchronous(true);
  try {
    onTheStack.Log(SampleEntry("entry"));
    FAIL() << "an asynchronous entry was accepted";
  } catch (const EInvalidOperation& error) {
    EXPECT_NE(std::string(error.what()).find("created with new"), std::string::npos) << error.what();
  }
}

// A damaged asynchronous setting in a stream leaves the handler as it was, and a damaged
// managed pair in a logger's stream adds no handler.
TEST_F(AsynchronousHandlerTest, ADamagedStreamRecordIsSkippedWhole) {
  TQLXCustomLogger source;
  TQLXLoggerBaseOutputHandler* saved =
      source.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(FName));
  saved->SetQueueCapacity(123456);
  saved->SetQueueFullPolicy(TQLXLoggerQueueFullPolicy::qfpDrop);
  saved->SetAsynchronous(true);
  TMemoryStream handlerRecord, loggerRecord;
  saved->SaveConfigurationToStream(handlerRecord);
  source.SaveConfigurationToStream(loggerRecord);
  const std::string capacity("\x40\xE2\x01\x00", 4);  // 123456, little-endian
  const auto damage = [&](TMemoryStream& ARecord, int32_t AValue) {
    std::string bytes(reinterpret_cast<const char*>(ARecord.Memory()), static_cast<size_t>(ARecord.Size()));
    const size_t at = bytes.find(capacity);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) bytes.replace(at, 4, std::string(reinterpret_cast<const char*>(&AValue), 4));
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream->SetPosition(0);
    return stream;
  };
  for (const int32_t damaged : {0, -1}) {
    SCOPED_TRACE(damaged);
    TQLXLoggerTextOutputHandler loaded(FName);
    EXPECT_ANY_THROW(loaded.LoadConfigurationFromStream(*damage(handlerRecord, damaged)));
    EXPECT_FALSE(loaded.Asynchronous());
    EXPECT_EQ(loaded.QueueCapacity(), 8192);
    EXPECT_EQ(loaded.QueueFullPolicy(), TQLXLoggerQueueFullPolicy::qfpWait);

    TQLXCustomLogger logger;
    logger.LoadConfigurationFromStream(nullptr, *damage(loggerRecord, damaged));
    for (const auto& handler : logger.ManagedOutputHandlers())
      EXPECT_EQ(dynamic_cast<TQLXLoggerTextOutputHandler*>(handler.get()), nullptr);
  }
}

}  // namespace
}  // namespace didu
