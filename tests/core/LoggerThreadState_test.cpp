// What each thread keeps for itself in a logger shared by several threads, and what a
// thread that unregisters a handler waits for.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>

namespace didu {
namespace {

// Records every entry's ID and indent; entries may come from any thread.
class TSharedRecorder : public TQLXLoggerBaseOutputHandler {
 public:
  struct TLine {
    std::string ID;
    int32_t Indent;
    uint32_t ThreadID;
  };
  std::vector<TLine> Lines;  // guarded by the handler's lock, like LogOutput

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    Lines.push_back({AEntry.ID, AEntry.Indent, AEntry.ThreadID});
  }
};

class ThreadStateTest : public ::testing::Test {
 protected:
  ThreadStateTest() {
    FLogger.UnregisterAllOutputHandlers();
    FLogger.RegisterOutputHandler(&FRecorder);
  }

  TSharedRecorder FRecorder;
  TQLXCustomLogger FLogger;
};

TEST_F(ThreadStateTest, AThreadsIndentIsItsOwnAndTheCounterIsShared) {
  FLogger.Indent();
  FLogger.Indent();
  std::thread other([&] {
    EXPECT_EQ(FLogger.IndentDepth(), 0);
    FLogger.Info("other");
    FLogger.Indent();
  });
  other.join();
  EXPECT_EQ(FLogger.IndentDepth(), 2);
  FLogger.Info("main");
  ASSERT_EQ(FRecorder.Lines.size(), 2u);
  EXPECT_EQ(FRecorder.Lines[0].ID, "0");
  EXPECT_EQ(FRecorder.Lines[0].Indent, 0);
  EXPECT_EQ(FRecorder.Lines[1].ID, "1");
  EXPECT_EQ(FRecorder.Lines[1].Indent, 2);
}

// An object logs a value that is itself being logged on another thread: the class-name guard
// of one thread's walk must not skip the other thread's object.
class TWalked : public TObject {
 public:
  int32_t Number() const;
  // Holds each walk inside a member until both are there (or a while has passed, should the
  // other thread's object never be walked).
  static inline std::atomic<int>* Inside = nullptr;
};

int32_t TWalked::Number() const {
  if (Inside) {
    ++*Inside;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (*Inside < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  return 7;
}

DIDU_REFLECT(ThreadStateWalked) { ReflectClass<TWalked, TObject>("TWalked").Published("Number", &TWalked::Number); }

TEST_F(ThreadStateTest, TwoThreadsWalkObjectsOfOneClassAtOnceEachUnderItsOwnEntry) {
  std::atomic<int> inside{0};
  TWalked::Inside = &inside;
  auto walk = [&] {
    TWalked walked;
    FLogger.Info(TValue(&walked));
  };
  std::thread first(walk);
  std::thread second(walk);
  first.join();
  second.join();
  TWalked::Inside = nullptr;

  ASSERT_EQ(FRecorder.Lines.size(), 4u);
  for (const TSharedRecorder::TLine& line : FRecorder.Lines) {
    if (line.ID.find('.') == std::string::npos) {
      EXPECT_EQ(line.Indent, 0);
      continue;
    }
    EXPECT_EQ(line.Indent, 1);
    // The member's parent is the entry its own thread made.
    const std::string parent = line.ID.substr(0, line.ID.find('.'));
    const auto madeBy = std::find_if(FRecorder.Lines.begin(), FRecorder.Lines.end(),
                                     [&](const TSharedRecorder::TLine& AOther) { return AOther.ID == parent; });
    ASSERT_NE(madeBy, FRecorder.Lines.end());
    EXPECT_EQ(madeBy->ThreadID, line.ThreadID);
  }
}

// Holds the entry "hold" inside LogOutput until released.
class THeldHandler : public TQLXLoggerBaseOutputHandler {
 public:
  std::promise<void> Inside;
  std::promise<void> Release;
  std::atomic<int> Calls{0};

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    ++Calls;
    if (AEntry.ValueOutput != "[Value: hold]") return;
    Inside.set_value();
    Release.get_future().wait();
  }
};

TEST(SharedLoggerHandlers, UnregisteringWaitsForAnotherThreadsCallIntoTheHandler) {
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  auto handler = std::make_unique<THeldHandler>();
  logger.RegisterOutputHandler(handler.get());
  std::thread writer([&] { logger.Debug("hold"); });
  handler->Inside.get_future().wait();

  std::atomic<bool> returned{false};
  std::thread unregistering([&] {
    logger.UnregisterOutputHandler(handler.get());
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned) << "returned while another thread was inside the handler";
  handler->Release.set_value();
  unregistering.join();
  writer.join();
  EXPECT_TRUE(returned);

  // Freed at once, as its owner may now; the next entries no longer reach it.
  const int calls = handler->Calls;
  handler.reset();
  logger.Debug("after");
  EXPECT_EQ(calls, 1);
}

TEST(SharedLoggerHandlers, AHandlerThatUnregistersItselfDoesNotWaitForItself) {
  class TLeaving : public TQLXLoggerBaseOutputHandler {
   public:
    explicit TLeaving(TQLXCustomLogger& ALogger) : FLogger(ALogger) {}
    int Calls = 0;

   protected:
    void LogOutput(const TQLXLoggerOutputInformation&) override {
      ++Calls;
      FLogger.UnregisterOutputHandler(this);
    }

   private:
    TQLXCustomLogger& FLogger;
  };
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  TLeaving leaving(logger);
  logger.RegisterOutputHandler(&leaving);
  logger.Debug("once");
  logger.Debug("twice");
  EXPECT_EQ(leaving.Calls, 1);
}

// A managed handler that unregisters itself while another thread keeps logging into it: the
// other thread's calls may be waiting for the handler's lock, which the unregistering call
// holds, so nothing may wait for them there; the handler is freed once they are over.
TEST(SharedLoggerHandlers, AManagedHandlerLeavingFromItsOwnCallIsFreedAfterOtherThreadsCalls) {
  class TLeavingOnCue : public TQLXLoggerBaseOutputHandler {
   public:
    explicit TLeavingOnCue(TQLXCustomLogger& ALogger) : FLogger(ALogger) {}

   protected:
    void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
      if (AEntry.ValueOutput == "[Value: leave]") FLogger.UnregisterOutputHandler(this);
    }

   private:
    TQLXCustomLogger& FLogger;
  };
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.RegisterManagedOutputHandler(std::make_unique<TLeavingOnCue>(logger));
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop) logger.Debug("busy");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  logger.Debug("leave");
  stop = true;
  other.join();
  EXPECT_TRUE(logger.ManagedOutputHandlers().empty());
}

// A thread_local object of the user's made before the thread's first entry is destroyed after
// the library's per-thread storage: its destructor still logs, through the state the logger
// keeps for such late callers.
struct TLateLogger {
  TQLXCustomLogger* Logger = nullptr;
  ~TLateLogger() {
    if (Logger) Logger->Info("late");
  }
};

TEST_F(ThreadStateTest, AThreadLocalDestructorLogsAfterTheThreadsStorageIsGone) {
  std::thread worker([&] {
    thread_local TLateLogger late;
    late.Logger = &FLogger;
    FLogger.Info("early");
  });
  worker.join();
  ASSERT_EQ(FRecorder.Lines.size(), 2u);
  EXPECT_EQ(FRecorder.Lines[0].ID, "0");
  EXPECT_EQ(FRecorder.Lines[1].ID, "1");
  EXPECT_EQ(FRecorder.Lines[1].Indent, 0);
}

}  // namespace
}  // namespace didu
