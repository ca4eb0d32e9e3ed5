// What logging and configuring hold on to: descriptors must come back after every entry,
// failed ones included, and whole logger lives (create, configure through every format,
// log, free) must leave no memory behind. Under AddressSanitizer the leak checker runs
// inside the test, so a leak fails the test itself and not only the program's exit.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "rtl/DebugOutput.h"
#include "rtl/Registry.h"
#include "support/ChildLockHolder.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TChildLockHolder;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

size_t OpenDescriptors() {
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Runs AAction and swallows the library's errors: the cycles below provoke them on purpose.
void Tolerating(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception&) {
  }
}

// Logs ACount entries and answers how many raised E; any other error ends the test.
template <typename E>
int CountRaised(TQLXCustomLogger& ALogger, int ACount) {
  int raised = 0;
  for (int i = 0; i < ACount; ++i) {
    try {
      ALogger.Debug(i);
    } catch (const E&) {
      ++raised;
    }
  }
  return raised;
}

TEST(ResourceLeaks, DescriptorsDoNotGrowOverAHundredThousandEntriesOrOverFailedOnes) {
  constexpr int kEntries = 100000, kFailures = 500;
  TScratchDir dir;
  const std::string name = dir.File("out.log");
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.SetOutputs({TQLXLoggerOutput::loValue});
  auto* text = dynamic_cast<TQLXLoggerTextOutputHandler*>(
      logger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>(), {TValue(name)}));
  ASSERT_NE(text, nullptr);

  const size_t before = OpenDescriptors();
  for (int i = 0; i < kEntries; ++i) logger.Debug(i);
  EXPECT_EQ(OpenDescriptors(), before);
  const std::string content = ReadFileBytes(name);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), kEntries);

  // Each failure leaves the call at a different point: at the lock, at the write, at the
  // creation.
  {
    TChildLockHolder other(name, /*AExclusive=*/true);
    EXPECT_EQ(CountRaised<EFOpenError>(logger, kFailures), kFailures);
  }
  text->SetFileName("/dev/full");
  EXPECT_EQ(CountRaised<EWriteError>(logger, kFailures), kFailures);
  text->SetFileName(dir.File("missing/out.log"));
  EXPECT_EQ(CountRaised<EFCreateError>(logger, kFailures), kFailures);
  EXPECT_EQ(OpenDescriptors(), before);
}

// A handler of the application's own, unknown to the class registry, so a load meets a
// class name it cannot make.
class TTaggedFileHandler : public TQLXLoggerCustomFileOutputHandler {
 public:
  using TQLXLoggerCustomFileOutputHandler::TQLXLoggerCustomFileOutputHandler;

 protected:
  std::string GetOutputText(const TQLXLoggerOutputInformation& AEntry) override {
    return "> " + AEntry.ValueOutput + "\n";
  }
};

// Every place configuration is saved to and loaded from, in one scratch folder.
class LoggerLifeCycles : public ::testing::Test {
 protected:
  LoggerLifeCycles() { FText.SetName("Main"); }

  // A logger with every kind of handler: its console handler, a managed text handler, the
  // application's own text handler and a managed handler of a class that loads cannot make.
  // The latter goes last, as a stream load loses the records after a pair it skips.
  TQLXLoggerBaseOutputHandler* Configure(TQLXCustomLogger& ALogger) {
    ALogger.SetOutputs({TQLXLoggerOutput::loValue, TQLXLoggerOutput::loType, TQLXLoggerOutput::loMemoryUsage});
    ALogger.OutputFormats()->SetValueFormat("<{%s}>");
    ALogger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>(), {TValue(FDir.File("managed.log"))});
    ALogger.RegisterOutputHandler(&FText);
    return ALogger.RegisterManagedOutputHandler(std::make_unique<TTaggedFileHandler>(FDir.File("tagged.log")));
  }

  void SaveEverywhere(TQLXCustomLogger& ALogger, TQLXLoggerBaseOutputHandler* ATagged, TMemoryStream& AStream) {
    ALogger.SaveConfigurationToFile(FIni);
    ALogger.SaveConfigurationToFileStream(FStreamFile);
    ALogger.SaveConfigurationToStream(AStream);
    ALogger.SaveConfigurationToRegistry(kKey);
    ALogger.SaveConfigurationToRegistry(kBrokenKey);
    for (TQLXLoggerBaseOutputHandler* handler : {static_cast<TQLXLoggerBaseOutputHandler*>(&FText), ATagged}) {
      handler->SaveConfigurationToFile(FIni, "Own");
      handler->SaveConfigurationToRegistry(std::string(kKey) + "\\Own");
      handler->SaveConfigurationToFileStream(FDir.File("handler.stream"));
      TMemoryStream own;
      handler->SaveConfigurationToStream(own);
      own.Seek(0, TSeekOrigin::soBeginning);
      handler->LoadConfigurationFromStream(own);
      handler->LoadConfigurationFromFileStream(FDir.File("handler.stream"));
      handler->LoadConfigurationFromFile(FIni, "Own");
      handler->LoadConfigurationFromRegistry(std::string(kKey) + "\\Own");
    }
  }

  // Each load adds managed handlers, made by class name.
  void LoadEverywhere(TQLXCustomLogger& ALogger, TMemoryStream& AStream) {
    ALogger.LoadConfigurationFromFile(nullptr, FIni);
    ALogger.LoadConfigurationFromFileStream(nullptr, FStreamFile);
    AStream.Seek(0, TSeekOrigin::soBeginning);
    ALogger.LoadConfigurationFromStream(nullptr, AStream);
    ALogger.LoadConfigurationFromRegistry(nullptr, kKey);
  }

  // Loads that stop half-way, some after they have made a handler.
  void LoadBrokenConfigurations(TQLXCustomLogger& ALogger, const TMemoryStream& AGood) {
    WriteFileBytes(FDir.File("broken.ini"),
                   "[Managed.0.TQLXLoggerTextOutputHandler]\r\nFileName=" + FDir.File("x.log") +
                       "\r\n[Managed.1.TNoSuchHandler]\r\n[General]\r\nFilters=0;;1\r\n");
    Tolerating([&] { ALogger.LoadConfigurationFromFile(nullptr, FDir.File("broken.ini")); });
    for (size_t cut : {AGood.Bytes().size() / 3, AGood.Bytes().size() - 5}) {
      TMemoryStream partial;
      partial.WriteBuffer(AGood.Memory(), static_cast<int64_t>(cut));
      partial.Seek(0, TSeekOrigin::soBeginning);
      Tolerating([&] { ALogger.LoadConfigurationFromStream(nullptr, partial); });
    }
    {
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Leak\\Broken\\Managed.9.TQLXLoggerTextOutputHandler", true));
      registry.WriteBool("Active", false);  // ApplyOutputParameters is missing: the load fails
    }
    Tolerating([&] { ALogger.LoadConfigurationFromRegistry(nullptr, kBrokenKey); });
    Tolerating([&] { ALogger.LoadConfigurationFromFileStream(nullptr, FDir.File("missing/none.stream")); });
  }

  static void LogSomeOfEverything(TQLXCustomLogger& ALogger) {
    ALogger.Debug("three\r\nlines\r\nhere");
    ALogger.InfoValues({TValue(1), TValue(2.5), TValue(std::string("<b>x</b>"))});
    ALogger.WarningFormat("{%s} and {%d}", {TValue("text"), TValue(7)});
    ALogger.Indent();
    ALogger.StartTimer();
    ALogger.LogMemoryUsage();
    ALogger.StopTimer();
    ALogger.LogSeparator();
    ALogger.Unindent();
  }

  static constexpr const char* kKey = "Leak\\Check";
  static constexpr const char* kBrokenKey = "Leak\\Broken";
  TScopedDebugOutputSink FSink{[](std::string_view) {}};
  TScratchDir FDir;
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  TScopedEnv FStore{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
  std::string FIni = FDir.File("logger.ini");
  std::string FStreamFile = FDir.File("logger.stream.config");
  TQLXLoggerTextOutputHandler FText{FDir.File("app.log")};
};

TEST_F(LoggerLifeCycles, LeaveNoMemoryOrDescriptorBehind) {
  constexpr int kCycles = 15;
  const size_t descriptors = OpenDescriptors();
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    TMemoryStream stream;
    {
      TQLXCustomLogger source;
      SaveEverywhere(source, Configure(source), stream);
      LogSomeOfEverything(source);
      source.UnregisterOutputHandler(TypeInfoOf<TQLXLoggerTextOutputHandler>());  // frees the managed one
    }
    TQLXCustomLogger loaded;
    loaded.RegisterOutputHandler(&FText);  // takes the records saved for it
    LoadEverywhere(loaded, stream);
    // Its own console handler, and from each of the four loads a console and a text handler.
    EXPECT_EQ(loaded.ManagedOutputHandlers().size(), 9u);
    LoadBrokenConfigurations(loaded, stream);
    LogSomeOfEverything(loaded);
    loaded.Clear();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_FALSE(test_support::FoundLeaks()) << "the leaks are listed above";
}

}  // namespace
}  // namespace didu
