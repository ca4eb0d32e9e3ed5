// A process killed while it saves the logger's configuration leaves every store holding the
// whole old or the whole new configuration, never a mixture; a save that fails half way
// leaves the old one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>

#include "HookCountingLogger.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::THookCountingLogger;
using test_support::TScopedEnv;
using test_support::TScratchDir;

using TSave = std::function<void(TQLXCustomLogger&)>;
using TLoad = std::function<void(TQLXCustomLogger&)>;

// Two configurations that differ in every setting the stores hold, the handlers' included.
void Configure(TQLXCustomLogger& ALogger, bool AVariantB) {
  const std::string tag = AVariantB ? "B" : "A";
  ALogger.SetActive(!AVariantB);
  ALogger.SetExceptionHandling(AVariantB);
  ALogger.SetTimeStampOutputMode(AVariantB ? TQLXLoggerTimeStampOutputMode::tsomTicksDelta
                                           : TQLXLoggerTimeStampOutputMode::tsomMilliseconds);
  ALogger.SetFilters(TQLXLoggerFilters::FromBits(AVariantB ? 0x0A : 0x05));
  ALogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters::FromBits(AVariantB ? 0xF0 : 0x0F));
  ALogger.SetOutputs(TQLXLoggerOutputs::FromBits(AVariantB ? 0x31 : 0xC2));
  ALogger.SetCustomLogLevel(AVariantB ? 2 : 1);
  TQLXLoggerOutputFormats& formats = *ALogger.OutputFormats();
  formats.SetTimeStampFormat(tag + " time {%dt}");
  formats.SetProcessIDFormat(tag + " process {%s}");
  formats.SetThreadIDFormat(tag + " thread {%s}");
  formats.SetMemoryUsageFormat(tag + " memory {%s}");
  formats.SetLogLevelFormat(tag + " level {%s}");
  formats.SetNameFormat(tag + " name {%s}");
  formats.SetValueFormat(tag + " value {%s}");
  formats.SetTypeFormat(tag + " type {%s}");
  TQLXLoggerBaseOutputHandler& console = *ALogger.ManagedOutputHandlers().front();
  console.SetActive(!AVariantB);
  console.SetApplyOutputParameters(AVariantB);
  TQLXLoggerBaseOutputHandler& text = *ALogger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>(),
                                                                          {TValue("/var/log/" + tag + ".log")});
  text.SetActive(AVariantB);
  text.SetApplyOutputParameters(!AVariantB);
}

// Everything about a logger that any store may have set, as one comparable text.
std::string Fingerprint(TQLXCustomLogger& ALogger) {
  std::ostringstream text;
  text << ALogger.Active() << ALogger.ExceptionHandling() << static_cast<int>(ALogger.TimeStampOutputMode()) << ' '
       << int{ALogger.Filters().Bits()} << ' ' << int{ALogger.LogLevelFilters().Bits()} << ' '
       << int{ALogger.Outputs().Bits()} << ' ' << ALogger.CustomLogLevel() << '\n';
  TQLXLoggerOutputFormats::TTexts formats;
  ALogger.OutputFormats()->CopyFormats(formats);
  for (const std::string& format : formats) text << format << '\n';
  for (const auto& handler : ALogger.ManagedOutputHandlers()) {
    text << handler->ClassName() << ' ' << handler->Active() << handler->ApplyOutputParameters() << handler->StripHtml()
         << ' ' << handler->Name();
    if (auto* file = dynamic_cast<TQLXLoggerCustomFileOutputHandler*>(handler.get())) text << ' ' << file->FileName();
    text << '\n';
  }
  return text.str();
}

// One store: how a logger saves to it and loads from it.
struct TStore {
  const char* Name;
  TSave Save;
  TLoad Load;
};

// What a fresh logger looks like after loading the store, or the load's error.
std::string LoadedFingerprint(const TStore& AStore) {
  THookCountingLogger logger;
  try {
    AStore.Load(logger);
  } catch (const std::exception& error) {
    return std::string("load failed: ") + error.what();
  }
  return Fingerprint(logger);
}

// The kills are meant to land between the steps of a save, which a file system in memory
// makes quick: waiting for a disk's flushes would stretch 600 rounds over most of a minute.
std::optional<std::string> QuickTemporaryFolder() {
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  const char* current = std::getenv("TMPDIR");
  return current != nullptr ? std::optional<std::string>(current) : std::nullopt;
}

class CrashSafetyTest : public ::testing::Test {
 protected:
  CrashSafetyTest() {
    Configure(FLoggerA, false);
    Configure(FLoggerB, true);
  }

  std::string SavedAndLoaded(const TStore& AStore, TQLXCustomLogger& ALogger) {
    AStore.Save(ALogger);
    return LoadedFingerprint(AStore);
  }

  // A child saves B, A, B, ... without end and is killed at a random moment of that; the
  // store must then load as exactly A or exactly B.
  void KillWhileSaving(const TStore& AStore) {
    constexpr int kRounds = 200;
    const std::string expectedB = SavedAndLoaded(AStore, FLoggerB);
    const std::string expectedA = SavedAndLoaded(AStore, FLoggerA);
    ASSERT_NE(expectedA, expectedB);
    // Kills spread over about two saves, however fast this machine saves.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) AStore.Save(i % 2 ? FLoggerA : FLoggerB);
    AStore.Save(FLoggerA);
    const auto twoSaves =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 3;
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int64_t> delay(0, twoSaves.count());
    int seenA = 0;
    int seenB = 0;
    for (int round = 0; round < kRounds; ++round) {
      KillSavingChildAfter(AStore, std::chrono::microseconds(delay(random)));
      const std::string loaded = LoadedFingerprint(AStore);
      seenA += loaded == expectedA;
      seenB += loaded == expectedB;
      ASSERT_TRUE(loaded == expectedA || loaded == expectedB) << AStore.Name << ", round " << round << ", loaded:\n"
                                                              << loaded << "A:\n"
                                                              << expectedA << "B:\n"
                                                              << expectedB;
    }
    // Both outcomes occur, so the kills did land while saves were going on.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
    // Temporary files the killed saves left behind go with the next save.
    AStore.Save(FLoggerA);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{}) << AStore.Name;
  }

  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
  }

  // The child reports its first finished save through a pipe, so the delay counts from a
  // moment when it is saving for sure.
  void KillSavingChildAfter(const TStore& AStore, std::chrono::microseconds ADelay) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      try {
        for (uint64_t save = 0;; ++save) {
          AStore.Save(save % 2 ? FLoggerA : FLoggerB);
          if (save == 0) (void)!::write(ready[1], "x", 1);
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(ready[1]);
    char signal = 0;
    const bool saved = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    std::this_thread::sleep_for(ADelay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(saved) << "the child could not save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped saving by itself";
  }

  TStore IniStore() const {
    const std::string file = FDir.File("logger.ini");
    return {"INI file", [=](TQLXCustomLogger& ALogger) { ALogger.SaveConfigurationToFile(file); },
            [=](TQLXCustomLogger& ALogger) { ALogger.LoadConfigurationFromFile(nullptr, file); }};
  }
  TStore StreamStore() const {
    const std::string file = FDir.File("logger.stream.config");
    return {"stream file", [=](TQLXCustomLogger& ALogger) { ALogger.SaveConfigurationToFileStream(file); },
            [=](TQLXCustomLogger& ALogger) { ALogger.LoadConfigurationFromFileStream(nullptr, file); }};
  }
  static TStore RegistryStore() {
    return {"registry", [](TQLXCustomLogger& ALogger) { ALogger.SaveConfigurationToRegistry("Vendor\\App"); },
            [](TQLXCustomLogger& ALogger) { ALogger.LoadConfigurationFromRegistry(nullptr, "Vendor\\App"); }};
  }

  TScopedEnv FTemporaryFolder{"TMPDIR", QuickTemporaryFolder()};
  TScratchDir FDir;
  TScopedEnv FRegistryStore{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
  THookCountingLogger FLoggerA;
  THookCountingLogger FLoggerB;
};

TEST_F(CrashSafetyTest, AKilledIniSaveLeavesTheOldOrTheNewConfiguration) { KillWhileSaving(IniStore()); }

TEST_F(CrashSafetyTest, AKilledStreamSaveLeavesTheOldOrTheNewConfiguration) { KillWhileSaving(StreamStore()); }

TEST_F(CrashSafetyTest, AKilledRegistrySaveLeavesTheOldOrTheNewConfiguration) { KillWhileSaving(RegistryStore()); }

// Loads while another process keeps saving see one whole configuration each time.
TEST_F(CrashSafetyTest, ALoadWhileAnotherProcessSavesSeesOneWholeConfiguration) {
  constexpr int kLoads = 50;
  for (const TStore& store : {IniStore(), StreamStore(), RegistryStore()}) {
    const std::string expectedA = SavedAndLoaded(store, FLoggerA);
    const std::string expectedB = SavedAndLoaded(store, FLoggerB);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (uint64_t save = 0;; ++save) store.Save(save % 2 ? FLoggerB : FLoggerA);
      } catch (...) {
      }
      ::_exit(1);
    }
    int mixed = 0;
    std::string example;
    for (int load = 0; load < kLoads; ++load) {
      const std::string loaded = LoadedFingerprint(store);
      if (loaded != expectedA && loaded != expectedB) ++mixed, example = loaded;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(mixed, 0) << store.Name << ", for example:\n" << example;
  }
}

// Writes its first value and then fails, as a handler whose own storage breaks would.
class TFailingHandler : public TQLXLoggerConsoleOutputHandler {
 protected:
  void WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) override {
    TQLXLoggerConsoleOutputHandler::WriteValuesToFile(AIniFile, ASection);
    throw std::runtime_error("handler failed");
  }
  void WriteValuesToRegistry(TRegistry& ARegistry) override {
    TQLXLoggerConsoleOutputHandler::WriteValuesToRegistry(ARegistry);
    throw std::runtime_error("handler failed");
  }
};

// The logger's own settings and the failing handler's first value are written by then.
TEST_F(CrashSafetyTest, ASaveThatFailsHalfWayLeavesTheOldConfiguration) {
  TFailingHandler failing;
  FLoggerB.RegisterOutputHandler(&failing);
  for (const TStore& store : {IniStore(), RegistryStore()}) {
    const std::string before = SavedAndLoaded(store, FLoggerA);
    EXPECT_THROW(store.Save(FLoggerB), std::runtime_error) << store.Name;
    EXPECT_EQ(LoadedFingerprint(store), before) << store.Name;
  }
  FLoggerB.UnregisterOutputHandler(&failing);
}

}  // namespace
}  // namespace didu
