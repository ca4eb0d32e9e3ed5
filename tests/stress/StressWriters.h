// Threads that start logging at the same moment, and the fixture of the stress tests.
#pragma once

#include <exception>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoUtils.h>

#include "stress/LogFileCheck.h"
#include "support/ScratchDir.h"

namespace didu::test_support {

// Runs AWork(index) on ACount threads released together, so their entries really
// overlap. Answers each thread's ID; an error escaping AWork fails the test.
inline std::vector<uint32_t> RunWriterThreads(int ACount, const std::function<void(int AWriter)>& AWork) {
  std::latch start(ACount);
  std::vector<uint32_t> threadIDs(static_cast<size_t>(ACount));
  std::mutex errorsLock;
  std::vector<std::string> errors;
  std::vector<std::thread> threads;
  for (int writer = 0; writer < ACount; ++writer) {
    threads.emplace_back([&, writer] {
      threadIDs[static_cast<size_t>(writer)] = TQLXLoggerUtils::GetThreadID();
      start.arrive_and_wait();
      try {
        AWork(writer);
      } catch (const std::exception& e) {
        const std::lock_guard lock(errorsLock);
        errors.push_back("writer " + std::to_string(writer) + ": " + e.what());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& error : errors) ADD_FAILURE() << error;
  return threadIDs;
}

// Writers of this process, one per thread ID, all logging at ALevel.
inline std::vector<TWriterIdentity> ThreadWriters(const std::vector<uint32_t>& AThreadIDs, const std::string& ALevel) {
  std::vector<TWriterIdentity> writers;
  for (const uint32_t threadID : AThreadIDs) writers.push_back({TQLXLoggerUtils::GetProcessID(), threadID, ALevel});
  return writers;
}

class StressTest : public ::testing::Test {
 protected:
  // Every line of the shared file must be there, whole and in its writer's order.
  void ExpectEveryEntry(const std::string& AFileName, const std::vector<TWriterIdentity>& AWriters,
                        int AEntriesPerWriter) {
    const TLogFileReport report = TLogFileChecker(AWriters).Check(ReadFileBytes(AFileName), AEntriesPerWriter);
    EXPECT_EQ(report.Fault, "");
  }

  TScratchDir FDir;
  std::string FSharedFile = FDir.File("shared.log");
};

}  // namespace didu::test_support
