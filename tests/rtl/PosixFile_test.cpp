// WriteAll, through which every write of the library goes: all bytes whatever the kernel
// takes at once or a signal interrupts, and a pipe or FIFO whose reader has gone answers
// EPIPE instead of ending the process with SIGPIPE, with the thread's signal state left as
// the caller had it.
#include "rtl/PosixFile.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "support/ChildWithDefaultSigPipe.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::InChildWithDefaultSigPipe;
using test_support::TScratchDir;

bool SigPipeBlocked() {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return ::sigismember(&mask, SIGPIPE) == 1;
}

bool SigPipePending() {
  sigset_t pending;
  ::sigpending(&pending);
  return ::sigismember(&pending, SIGPIPE) == 1;
}

void BlockSigPipe() {
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// WriteAll into a pipe whose read end is closed: its error, how many bytes it reports, and
// the thread's SIGPIPE state afterwards.
std::string WriteIntoAPipeWithoutReader() {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  ::close(ends[0]);
  size_t written = 99;
  const int error = WriteAll(ends[1], "lost", 4, &written);
  ::close(ends[1]);
  return std::string(std::strerror(error)) + ", " + std::to_string(written) + " written" +
         (SigPipeBlocked() ? ", blocked" : "") + (SigPipePending() ? ", pending" : "");
}

TEST(WriteAllTest, APipeWithoutReaderAnswersEPipeAndTheProcessLives) {
  const std::string brokenPipe = std::strerror(EPIPE);
  EXPECT_EQ(InChildWithDefaultSigPipe(WriteIntoAPipeWithoutReader), brokenPipe + ", 0 written");
}

// A caller that blocks SIGPIPE itself keeps it blocked, and the signal WriteAll's write
// raised is taken back all the same.
TEST(WriteAllTest, SigPipeBlockedByTheCallerStaysBlockedAndIsNotLeftPending) {
  const std::string brokenPipe = std::strerror(EPIPE);
  EXPECT_EQ(InChildWithDefaultSigPipe([] {
              BlockSigPipe();
              return WriteIntoAPipeWithoutReader();
            }),
            brokenPipe + ", 0 written, blocked");
}

// A SIGPIPE pending before the write is the program's own: it is not consumed.
TEST(WriteAllTest, ASigPipePendingBeforeTheWriteStaysPending) {
  const std::string brokenPipe = std::strerror(EPIPE);
  EXPECT_EQ(InChildWithDefaultSigPipe([] {
              BlockSigPipe();
              ::raise(SIGPIPE);
              return WriteIntoAPipeWithoutReader();
            }),
            brokenPipe + ", 0 written, blocked, pending");
}

// A file stream on a FIFO (a named pipe) writes through WriteAll as well.
TEST(WriteAllTest, AFifoWhoseReaderWentAwayRaisesTheStreamsWriteError) {
  TScratchDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(InChildWithDefaultSigPipe([&] {
              // A reader first, or opening for writing would wait for one.
              const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
              TFileStream stream(fifo, fm::fmOpenWrite);
              ::close(reader);
              try {
                stream.Write("lost", 4);
              } catch (const EWriteError& error) {
                return error.Message() + (SigPipePending() ? ", pending" : "");
              }
              return std::string("no error");
            }),
            messages::SWriteError);
}

void NoteSignal(int) {}

// A write the kernel cuts short (a full pipe takes part of it) or a signal interrupts
// (EINTR before any byte, a short count after some) goes on where it stopped: every byte
// arrives once, in order.
TEST(WriteAllTest, ShortAndInterruptedWritesAreContinued) {
  struct sigaction interrupt {};
  interrupt.sa_handler = NoteSignal;  // no SA_RESTART: a blocked write returns early
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &previous), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);

  std::atomic<bool> done{false};
  int error = -1;
  size_t written = 0;
  std::thread writer([&] {
    error = WriteAll(ends[1], bytes.data(), bytes.size(), &written);
    done = true;
  });
  // The pipe fills at once; the writer is interrupted while it waits for room, then the
  // reader drains it slowly enough for more interruptions.
  const pthread_t writerThread = writer.native_handle();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::pthread_kill(writerThread, SIGUSR1);
  }
  std::string received;
  char buffer[8192];
  while (received.size() < bytes.size()) {
    const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
    if (count <= 0) break;
    received.append(buffer, static_cast<size_t>(count));
    if (!done) ::pthread_kill(writerThread, SIGUSR1);
  }
  writer.join();
  ::close(ends[0]);
  ::close(ends[1]);
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received of " << bytes.size();
}

TEST(WriteAllTest, NothingToWriteIsNoWrite) {
  size_t written = 99;
  EXPECT_EQ(WriteAll(-1, "", 0, &written), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(WriteAll(-1, "x", 1, &written), EBADF);
  EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace didu
