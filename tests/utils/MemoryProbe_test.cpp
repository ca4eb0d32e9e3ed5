#include "utils/MemoryProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "support/ChildProcess.h"

namespace didu {
namespace {

// A fake counter and clock for the cost-bounded reading: each read costs ReadCost
// nanoseconds of fake time and returns Value.
struct TFakeCounter {
  static inline int64_t Now = 0;
  static inline int64_t ReadCost = 0;
  static inline uint64_t Value = 0;
  static inline int Reads = 0;

  static int64_t Clock() noexcept { return Now; }
  static uint64_t Read() noexcept {
    ++Reads;
    Now += ReadCost;
    return Value;
  }
  static void Reset(int64_t ACost) {
    Now = 1'000'000;
    ReadCost = ACost;
    Value = 100;
    Reads = 0;
  }
};

TEST(CostBoundedReading, ReusesAReadingForAHundredTimesItsCost) {
  TFakeCounter::Reset(200);
  TCostBoundedReading reading(&TFakeCounter::Read, &TFakeCounter::Clock);
  EXPECT_EQ(reading.Read(), 100u);
  EXPECT_EQ(reading.MaxAge(), 20'000);

  TFakeCounter::Value = 500;
  TFakeCounter::Now += 19'999;
  EXPECT_EQ(reading.Read(), 100u) << "still young enough";
  EXPECT_EQ(TFakeCounter::Reads, 1);

  TFakeCounter::Now += 1;
  EXPECT_EQ(reading.Read(), 500u) << "due again";
  EXPECT_EQ(TFakeCounter::Reads, 2);
}

TEST(CostBoundedReading, NewCostSetsTheNextAge) {
  TFakeCounter::Reset(100);
  TCostBoundedReading reading(&TFakeCounter::Read, &TFakeCounter::Clock);
  reading.Read();
  TFakeCounter::ReadCost = 4'000'000;  // the heap got fragmented: a slow walk
  TFakeCounter::Now += 10'000;
  reading.Read();
  EXPECT_EQ(reading.MaxAge(), 400'000'000);
  TFakeCounter::ReadCost = 50'000'000;  // a reading stalled by the scheduler
  TFakeCounter::Now += 400'000'000;
  reading.Read();
  EXPECT_EQ(reading.MaxAge(), TCostBoundedReading::MaxAgeCap);
  EXPECT_EQ(TFakeCounter::Reads, 3);
}

TEST(CostBoundedReading, AClockSetBackTakesTheReadingAgain) {
  TFakeCounter::Reset(200);
  TCostBoundedReading reading(&TFakeCounter::Read, &TFakeCounter::Clock);
  reading.Read();
  TFakeCounter::Value = 500;
  // The wall clock, which entries read anyway, was set back: the reading looks younger
  // than it is and must not be trusted for longer than its age allows.
  EXPECT_EQ(reading.ReadAt(TFakeCounter::Now - 1'000'000'000), 500u);
  EXPECT_EQ(TFakeCounter::Reads, 2);
}

TEST(CostBoundedReading, FreeReadingIsTakenEveryTime) {
  TFakeCounter::Reset(0);
  TCostBoundedReading reading(&TFakeCounter::Read, &TFakeCounter::Clock);
  reading.Read();
  reading.Read();
  EXPECT_EQ(reading.MaxAge(), 0);
  EXPECT_EQ(TFakeCounter::Reads, 2);
}

// A reading of the real probe that is taken after any cached one has expired.
uint64_t FreshAllocatedBytes() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(MemoryReadingMaxAge()) + std::chrono::milliseconds(1));
  return CurrentAllocatedBytes();
}

// Checks that a 64 MiB block shows in the reading and its release leaves it again;
// returns a description of the failure, empty when the probe behaved.
std::string CheckProbeFollowsAllocation() {
  constexpr uint64_t BlockSize = 64u << 20;
  uint64_t before = FreshAllocatedBytes();
  void* volatile block = std::malloc(BlockSize);
  if (block == nullptr) return "malloc failed";
  std::memset(block, 1, 4096);
  uint64_t during = FreshAllocatedBytes();
  std::free(block);
  uint64_t after = FreshAllocatedBytes();
  if (during < before + BlockSize - BlockSize / 8 || after > during - BlockSize + BlockSize / 8) {
    return "before " + std::to_string(before) + ", during " + std::to_string(during) + ", after " +
           std::to_string(after);
  }
  return {};
}

TEST(GetMemoryUsage, FollowsABigAllocation) {
  EXPECT_EQ(CheckProbeFollowsAllocation(), "") << "source: " << ToString(MemoryCounterSource());
  EXPECT_GT(TQLXLoggerUtils::GetMemoryUsage(), 0u);
}

TEST(GetMemoryUsage, SaturatesAboveFourGiB) {
  if (MemoryCounterSource() != TMemoryCounterSource::GlibcMallinfo) {
    GTEST_SKIP() << "only glibc maps a 5 GiB block without touching it";
  }
  void* volatile block = std::malloc(size_t{5} << 30);
  ASSERT_NE(block, nullptr);
  std::this_thread::sleep_for(std::chrono::nanoseconds(MemoryReadingMaxAge()) + std::chrono::milliseconds(1));
  EXPECT_EQ(TQLXLoggerUtils::GetMemoryUsage(), 0xFFFFFFFFu);
  std::free(block);
}

// The allocator tests start this binary again with another allocator preloaded. Before
// any test runs, the child prints the counter source it detected and whether the probe
// followed an allocation, and ends.
constexpr const char* AllocatorChildVariable = "DIDU_TEST_ALLOCATOR_CHILD";

[[noreturn]] void RunAsAllocatorChild() {
  std::string failure = CheckProbeFollowsAllocation();
  std::printf("%s %s\n", std::string(ToString(MemoryCounterSource())).c_str(),
              failure.empty() ? "follows" : failure.c_str());
  std::fflush(stdout);
  ::_exit(0);
}

[[maybe_unused]] const bool AllocatorChildChecked = [] {
  if (std::getenv(AllocatorChildVariable) != nullptr) RunAsAllocatorChild();
  return true;
}();

void ExpectPreloadedAllocatorIsRead(const std::string& ALibrary, const std::string& ASource) {
  if (MemoryCounterSource() == TMemoryCounterSource::Sanitizer) {
    GTEST_SKIP() << "a sanitizer's allocator cannot be replaced by preloading another";
  }
  test_support::TChildResult child = test_support::RunChild(
      {test_support::SelfExecutable()}, {"LD_PRELOAD=" + ALibrary, std::string(AllocatorChildVariable) + "=1"});
  if (child.Output.find("cannot be preloaded") != std::string::npos) {
    GTEST_SKIP() << ALibrary << " is not installed";
  }
  ASSERT_EQ(child.ExitCode, 0) << child.Output;
  EXPECT_EQ(child.Output, ASource + " follows\n");
}

TEST(AllocatorDetection, ReadsJemallocsCounterWhenItServesMalloc) {
  ExpectPreloadedAllocatorIsRead("libjemalloc.so.2", "jemalloc");
}

TEST(AllocatorDetection, ReadsTcmallocsCounterWhenItServesMalloc) {
  ExpectPreloadedAllocatorIsRead("libtcmalloc_minimal.so.4", "tcmalloc");
}

}  // namespace
}  // namespace didu
