// The queue and background thread of asynchronous output handlers: nothing handed over
// twice or out of order, the two policies for a full queue, flushing, errors, and the
// edges of a process (fork, exit, SIGKILL).
#include "handlers/AsynchronousWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>

#include "support/Sanitizers.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TScratchDir;
using TBatch = TQLXLoggerEntryBatch;

using test_support::kThreadSanitizer;

// Which producer pushed an entry, and its place among that producer's entries. It rides in
// two numeric fields, cheap to copy.
struct TTag {
  uint32_t Producer;
  uint32_t Sequence;
  bool operator==(const TTag&) const = default;
  friend std::ostream& operator<<(std::ostream& AStream, const TTag& ATag) {
    return AStream << ATag.Producer << '.' << ATag.Sequence;
  }
};

TQLXLoggerOutputInformation Tagged(uint32_t AProducer, uint32_t ASequence) {
  TQLXLoggerOutputInformation entry;
  entry.ThreadID = AProducer;
  entry.ProcessID = ASequence;
  return entry;
}

TTag TagOf(const TQLXLoggerOutputInformation& AEntry) { return {AEntry.ThreadID, AEntry.ProcessID}; }

// Producer 0's entries AFirst .. ALast.
std::vector<TTag> Sequences(uint32_t AFirst, uint32_t ALast) {
  std::vector<TTag> tags;
  for (uint32_t sequence = AFirst; sequence <= ALast; ++sequence) tags.push_back({0, sequence});
  return tags;
}

// Records what the writer hands over and what it reports; can hold the writer inside its
// next batch until released. Recording alone touches no condition variable, so a forked
// child can use it while its parent's writer is being held.
class TSink {
 public:
  void Write(TBatch ABatch) {
    HoldIfAsked();
    std::lock_guard guard(FLock);
    FBatchSizes.push_back(ABatch.size());
    for (const TQLXLoggerOutputInformation& entry : ABatch) FTags.push_back(TagOf(entry));
  }
  void Report(const std::exception& AError) {
    std::lock_guard guard(FLock);
    FReported.push_back(AError.what());
  }

  void HoldNextBatch() {
    std::lock_guard guard(FLock);
    FHoldNext = true;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FHeld; });
  }
  void Release() {
    {
      std::lock_guard guard(FLock);
      FHoldNext = false;
      FReleased = true;
    }
    FChanged.notify_all();
  }

  std::vector<TTag> Tags() const {
    std::lock_guard guard(FLock);
    return FTags;
  }
  std::vector<size_t> BatchSizes() const {
    std::lock_guard guard(FLock);
    return FBatchSizes;
  }
  std::vector<std::string> Reported() const {
    std::lock_guard guard(FLock);
    return FReported;
  }

 private:
  void HoldIfAsked() {
    std::unique_lock lock(FLock);
    if (!FHoldNext) return;
    FHoldNext = false;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FReleased; });
  }

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FHoldNext = false;
  bool FHeld = false;
  bool FReleased = false;
  std::vector<TTag> FTags;
  std::vector<size_t> FBatchSizes;
  std::vector<std::string> FReported;
};

class AsynchronousWriterTest : public ::testing::Test {
 protected:
  // A failed assertion must not leave the writer held: its destructor flushes.
  ~AsynchronousWriterTest() override { Sink.Release(); }

  TSink Sink;
  TAsynchronousWriter Writer{[this](TBatch ABatch) { Sink.Write(ABatch); },
                             [this](const std::exception& AError) { Sink.Report(AError); }};
};

// The writer threads of this process, by the name the writer gives them.
int WriterThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    if (ReadFileBytes((task.path() / "comm").string()) == "didu-async\n") ++count;
  return count;
}

// A batch writer as a file handler's would be: one open, one write and one close per batch,
// each entry's sequence number on a line of its own.
TAsynchronousWriter::TBatchWriter AppendLinesTo(const std::string& AFileName) {
  return [AFileName](TBatch ABatch) {
    std::string text;
    for (const TQLXLoggerOutputInformation& entry : ABatch) text += std::to_string(TagOf(entry).Sequence) + "\n";
    const int file = ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) throw std::runtime_error("cannot open " + AFileName);
    const bool whole = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    if (!whole) throw std::runtime_error("short write to " + AFileName);
  };
}

// The lines AppendLinesTo writes for sequence numbers 0 .. ACount - 1.
std::string NumberedLines(size_t ACount) {
  std::string text;
  for (size_t line = 0; line < ACount; ++line) text += std::to_string(line) + "\n";
  return text;
}

// Runs AChild in a forked child and answers its exit code, or -1 when it died from a signal.
// A child that hangs is ended by an alarm.
int ExitCodeOfChild(const std::function<int()>& AChild) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    int code = 99;
    try {
      code = AChild();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AsynchronousWriterTest, EveryEntryOfManyProducersIsHandedOverOnceAndInItsProducersOrder) {
  constexpr uint32_t kProducers = 8;
  constexpr uint32_t kEntriesEach = 100'000;
  std::vector<std::thread> producers;
  for (uint32_t producer = 0; producer < kProducers; ++producer)
    producers.emplace_back([this, producer] {
      for (uint32_t sequence = 0; sequence < kEntriesEach; ++sequence) Writer.Push(Tagged(producer, sequence));
    });
  for (std::thread& producer : producers) producer.join();
  Writer.Flush();

  const std::vector<TTag> tags = Sink.Tags();
  ASSERT_EQ(tags.size(), size_t{kProducers} * kEntriesEach);
  std::vector<uint32_t> next(kProducers, 0);
  for (const TTag& tag : tags) {
    ASSERT_LT(tag.Producer, kProducers);
    ASSERT_EQ(tag.Sequence, next[tag.Producer]++) << "producer " << tag.Producer;
  }
  const std::vector<size_t> sizes = Sink.BatchSizes();
  EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), 1u);
  EXPECT_EQ(Writer.Dropped(), 0u);
  EXPECT_EQ(Writer.Pending(), 0u);
}

TEST_F(AsynchronousWriterTest, TakesEverythingQueuedAsOneBatchAndFlushWaitsForIt) {
  Sink.HoldNextBatch();
  Writer.Push(Tagged(0, 0));
  Sink.WaitUntilHeld();
  for (uint32_t sequence = 1; sequence <= 5; ++sequence) Writer.Push(Tagged(0, sequence));
  EXPECT_EQ(Writer.Pending(), 6u);

  Sink.Release();
  Writer.Flush();
  EXPECT_EQ(Sink.Tags(), Sequences(0, 5));
  EXPECT_EQ(Sink.BatchSizes(), (std::vector<size_t>{1, 5}));
  EXPECT_EQ(Writer.Pending(), 0u);
}

// The thread lets entries gather before it writes; one that nobody flushes must still go out.
TEST_F(AsynchronousWriterTest, AnEntryNobodyFlushesIsWrittenAllTheSame) {
  Writer.Push(Tagged(0, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Sink.Tags().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Sink.Tags(), Sequences(0, 0));
  EXPECT_EQ(Writer.Pending(), 0u);
}

TEST(AsynchronousWriter, StartsItsThreadAtTheFirstPushAndAgainAfterStop) {
  // A thread that ended just before may still be listed for a moment, never one more.
  const int before = WriterThreads();
  TSink sink;
  TAsynchronousWriter writer([&](TBatch ABatch) { sink.Write(ABatch); }, {});
  writer.Flush();
  EXPECT_LE(WriterThreads(), before);

  writer.Push(Tagged(0, 0));
  writer.Flush();  // the thread has named itself by now
  EXPECT_GE(WriterThreads(), 1);
  writer.Stop();
  writer.Stop();
  EXPECT_EQ(sink.Tags(), Sequences(0, 0));

  writer.Push(Tagged(0, 1));
  writer.Flush();
  EXPECT_EQ(sink.Tags(), Sequences(0, 1));
}

TEST_F(AsynchronousWriterTest, WaitPolicyBlocksAProducerUntilTheWriterMakesRoom) {
  Writer.SetCapacity(2);
  Sink.HoldNextBatch();
  Writer.Push(Tagged(0, 0));
  Sink.WaitUntilHeld();
  Writer.Push(Tagged(0, 1));
  Writer.Push(Tagged(0, 2));

  std::atomic<bool> returned{false};
  std::thread producer([&] {
    Writer.Push(Tagged(0, 3));
    returned = true;
  });
  while (Writer.Waits() == 0) std::this_thread::yield();
  EXPECT_FALSE(returned);
  EXPECT_EQ(Writer.Pending(), 3u);

  Sink.Release();
  producer.join();
  Writer.Flush();
  EXPECT_EQ(Sink.Tags(), Sequences(0, 3));
  EXPECT_EQ(Writer.Dropped(), 0u);
}

TEST_F(AsynchronousWriterTest, DropPolicyDropsAndCountsWhatFindsTheQueueFull) {
  Writer.SetCapacity(3);
  Writer.SetOverflow(TAsynchronousOverflow::Drop);
  Sink.HoldNextBatch();
  Writer.Push(Tagged(0, 0));
  Sink.WaitUntilHeld();
  for (uint32_t sequence = 1; sequence <= 10; ++sequence) Writer.Push(Tagged(0, sequence));
  EXPECT_EQ(Writer.Dropped(), 7u);
  EXPECT_EQ(Writer.Waits(), 0u);

  Sink.Release();
  Writer.Flush();
  EXPECT_EQ(Sink.Tags(), Sequences(0, 3));
  EXPECT_EQ(Writer.Dropped(), 7u);
}

// A batch writer that logs through its own handler pushes from the writer's thread, which
// can never make room while it waits: with Wait the entries go beyond the capacity, with
// Drop they are dropped once the queue is full. Flush and Stop return at once there.
TEST(AsynchronousWriter, PushesFromTheWritersOwnThreadNeverDeadlock) {
  struct TCase {
    TAsynchronousOverflow Overflow;
    std::vector<TTag> Written;
    uint64_t Dropped;
  };
  for (const TCase& test : {TCase{TAsynchronousOverflow::Wait, Sequences(0, 3), 0},
                            TCase{TAsynchronousOverflow::Drop, Sequences(0, 1), 2}}) {
    SCOPED_TRACE(test.Overflow == TAsynchronousOverflow::Wait ? "Wait" : "Drop");
    TSink sink;
    TAsynchronousWriter* self = nullptr;
    TAsynchronousWriter writer(
        [&](TBatch ABatch) {
          sink.Write(ABatch);
          if (TagOf(ABatch.front()).Sequence != 0) return;
          for (uint32_t sequence = 1; sequence <= 3; ++sequence) self->Push(Tagged(0, sequence));
          self->Flush();
          self->Stop();
        },
        {});
    self = &writer;
    writer.SetCapacity(1);
    writer.SetOverflow(test.Overflow);
    writer.Push(Tagged(0, 0));
    // Stop returns once the thread has found the queue empty, the re-entrant pushes written.
    writer.Stop();
    EXPECT_EQ(sink.Tags(), test.Written);
    EXPECT_EQ(writer.Dropped(), test.Dropped);
  }
}

// A failed batch reaches the error reporter as the exception itself and its entries are
// counted, and the next batch goes out all the same; so does one whose reporter fails as
// well, which loses no further entry.
TEST(AsynchronousWriter, AFailedBatchIsReportedAndCountedAndLaterBatchesGo) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    bool ReporterThrows;
    const char* Reported;
    bool ReportedAsWriteError;
    uint64_t Errors;
  };
  const TCase cases[] = {
      {"WriteError", [] { throw EWriteError("disk full"); }, false, "disk full", true, 1},
      {"ReporterThrowsToo", [] { throw EWriteError("disk full"); }, true, "disk full", true, 1},
      {"NotAStdException", [] { throw 42; }, false, "not a std::exception", false, 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    std::vector<TTag> written;
    std::vector<std::string> reported;
    bool reportedAsWriteError = false;
    TAsynchronousWriter writer(
        [&](TBatch ABatch) {
          if (TagOf(ABatch.front()).Sequence == 1) test.Fail();
          for (const TQLXLoggerOutputInformation& entry : ABatch) written.push_back(TagOf(entry));
        },
        [&](const std::exception& AError) {
          reported.push_back(AError.what());
          reportedAsWriteError = dynamic_cast<const EWriteError*>(&AError) != nullptr;
          if (test.ReporterThrows) throw std::runtime_error("the reporter fails too");
        });
    for (uint32_t sequence = 0; sequence <= 2; ++sequence) {
      writer.Push(Tagged(0, sequence));
      writer.Flush();
    }
    EXPECT_EQ(written, (std::vector<TTag>{{0, 0}, {0, 2}}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], ::testing::HasSubstr(test.Reported));
    EXPECT_EQ(reportedAsWriteError, test.ReportedAsWriteError);
    EXPECT_EQ(writer.Errors(), test.Errors);
  }
}

TEST_F(AsynchronousWriterTest, RefusesACapacityBelowOneAndAMissingBatchWriter) {
  EXPECT_EQ(Writer.Capacity(), 8192);
  EXPECT_EQ(Writer.Overflow(), TAsynchronousOverflow::Wait);
  for (const int64_t bad : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
    try {
      Writer.SetCapacity(bad);
      ADD_FAILURE() << "capacity " << bad << " accepted";
    } catch (const EArgumentOutOfRangeException& error) {
      EXPECT_THAT(error.Message(), ::testing::HasSubstr("at least 1, not " + std::to_string(bad)));
    }
  }
  EXPECT_EQ(Writer.Capacity(), 8192);
  Writer.SetCapacity(1);
  EXPECT_EQ(Writer.Capacity(), 1);
  EXPECT_THROW(TAsynchronousWriter({}, {}), EArgumentNilException);
}

// The parent forks while its writer is held inside a batch with more queued behind it: the
// child must find no lock held and none of the parent's entries, and its first Push must
// start a thread of its own.
TEST_F(AsynchronousWriterTest, AForkedChildStartsWithAnEmptyQueueAndAWorkingWriter) {
  Sink.HoldNextBatch();
  Writer.Push(Tagged(0, 0));
  Sink.WaitUntilHeld();
  Writer.Push(Tagged(0, 1));
  Writer.Push(Tagged(0, 2));

  enum : int { kWorks = 0, kInheritedEntries = 1, kWroteWrongEntries = 2 };
  const int code = ExitCodeOfChild([this] {
    if (Writer.Pending() != 0) return kInheritedEntries;
    Writer.Flush();
    Writer.SetCapacity(4);
    if (kThreadSanitizer) return kWorks;
    Writer.Push(Tagged(1, 0));
    Writer.Flush();
    return Sink.Tags() == std::vector<TTag>{{1, 0}} ? kWorks : kWroteWrongEntries;
  });
  EXPECT_EQ(code, kWorks) << "1: the parent's entries, 2: wrong entries written, -1: died or hung";

  Sink.Release();
  Writer.Flush();
  EXPECT_EQ(Sink.Tags(), Sequences(0, 2));
}

// Set by an exit handler of the child's, which runs before the writers' own (exit handlers
// run last registered first).
std::atomic<bool> gChildExiting{false};

// The child's writer cannot write before exit() has begun, and then takes its time over each
// batch: only an exit that waits for the writers finds everything in the file.
TEST(AsynchronousWriter, ExitWritesWhatIsStillQueued) {
  constexpr size_t kEntries = 2000;
  TScratchDir dir;
  const std::string file = dir.File("exit.log");
  const int code = ExitCodeOfChild([&] {
    const TAsynchronousWriter::TBatchWriter append = AppendLinesTo(file);
    TAsynchronousWriter writer(
        [&](TBatch ABatch) {
          while (!gChildExiting) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          append(ABatch);
        },
        {});
    std::atexit([] { gChildExiting = true; });
    writer.SetCapacity(kEntries);
    for (uint32_t sequence = 0; sequence < kEntries; ++sequence) writer.Push(Tagged(0, sequence));
    std::exit(0);
    return 1;
  });
  EXPECT_EQ(code, 0);
  const std::string content = ReadFileBytes(file);
  EXPECT_EQ(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')), kEntries);
  EXPECT_TRUE(content == NumberedLines(kEntries));
}

// Writers made, used and destroyed on other threads while the process exits: the exit pass
// must neither touch a writer already gone nor hang, and pushes after it still work.
TEST(AsynchronousWriter, ExitCopesWithWritersMadeAndDestroyedMeanwhile) {
  const int code = ExitCodeOfChild([] {
    std::atomic<int> rounds{0};
    for (int thread = 0; thread < 4; ++thread)
      std::thread([&rounds] {
        for (;;) {
          TAsynchronousWriter writer([](TBatch) {}, {});
          writer.Push(Tagged(0, 0));
          rounds.fetch_add(1);
        }
      }).detach();
    while (rounds < 100) std::this_thread::yield();
    std::exit(0);
    return 1;
  });
  EXPECT_EQ(code, 0) << "-1: crashed or hung";
}

// What a Flush returned for is in the file; of the rest, each line is whole or missing, in
// order, nothing twice.
TEST(AsynchronousWriter, SigkillLosesAtMostWhatWasStillQueued) {
  constexpr uint32_t kFlushed = 1000;
  constexpr uint32_t kQueued = 1000;
  TScratchDir dir;
  const std::string file = dir.File("killed.log");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    TAsynchronousWriter writer(AppendLinesTo(file), {});
    for (uint32_t sequence = 0; sequence < kFlushed; ++sequence) writer.Push(Tagged(0, sequence));
    writer.Flush();
    for (uint32_t sequence = kFlushed; sequence < kFlushed + kQueued; ++sequence) writer.Push(Tagged(0, sequence));
    if (::write(ready[1], "R", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char pushed = 0;
  EXPECT_EQ(::read(ready[0], &pushed, 1), 1);
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));

  const std::string content = ReadFileBytes(file);
  const size_t lines = static_cast<size_t>(std::count(content.begin(), content.end(), '\n'));
  EXPECT_GE(lines, kFlushed);
  EXPECT_LE(lines, kFlushed + kQueued);
  EXPECT_TRUE(content == NumberedLines(lines)) << "torn, repeated or out-of-order lines";
}

}  // namespace
}  // namespace didu
