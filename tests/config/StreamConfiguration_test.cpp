/*
 * Checks how a logger writes its configuration to a byte stream and reads it back. The stream
 * holds the logger's own record, then one pair per handler: a class record naming the handler
 * class, then that handler's record. The helpers build expected bytes with TRecordBytes, wrap
 * strings in memory streams and back, and turn a load's exception into its message text so each
 * case can compare strings. The fixture gives every test a scratch folder and points
 * XDG_DOCUMENTS_DIR at it while the test runs. The tests cover saving, loading into registered and
 * managed handlers, damaged, cut and random input, and saving to and loading from files.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "HookCountingLogger.h"
#include "support/RecordBytes.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::THookCountingLogger;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

using TBytes = test_support::TRecordBytes;

// Expected bytes of a default-constructed logger's own record, with every published property at
// its default value. Later tests also use its size to know where the record ends and the handler
// pairs begin.
std::string NewLoggerRecord() {
  return TBytes()
      .Header("TQLXLoggerSaver")
      .True("Logger.Active")
      .Set("Logger.Outputs", {"loTimeStamp", "loLogLevel", "loName", "loValue", "loType"})
      .Set("Logger.Filters", {"lfPublic", "lfPublished", "lfPublicWithAttributes", "lfPublishedWithAttributes"})
      .Set("Logger.LogLevelFilters", {"Trace", "Debug", "Info", "Warning", "Error", "Exception", "All", "Custom"})
      .Text("Logger.OutputFormats.TimeStampFormat", "[{%dt}]")
      .Text("Logger.OutputFormats.ProcessIDFormat", "[{%s}]")
      .Text("Logger.OutputFormats.ThreadIDFormat", "[{%s}]")
      .Text("Logger.OutputFormats.MemoryUsageFormat", "[Memory usage: {%bt}]")
      .Text("Logger.OutputFormats.LogLevelFormat", "[{%s}]")
      .Text("Logger.OutputFormats.NameFormat", "[Name: {%s}]")
      .Text("Logger.OutputFormats.ValueFormat", "[Value: {%s}]")
      .Text("Logger.OutputFormats.TypeFormat", "[Type: {%s}]")
      .Ident("Logger.TimeStampOutputMode", "tsomDateTime")
      .False("Logger.ExceptionHandling")
      .End()
      .Take();
}

// Expected full stream of a default logger: its record, then one pair for the console handler it
// manages. The class record carries the class name and Managed True; the handler record holds the
// handler's Active, ApplyOutputParameters and StripHtml settings.
std::string NewLoggerStream() {
  return NewLoggerRecord() + TBytes()
                                 .Header("TQLXLoggerBaseOutputHandlerClassSaver")
                                 .Text("OutputHandlerClassName", "TQLXLoggerConsoleOutputHandler")
                                 .True("Managed")
                                 .End()
                                 .Header("TQLXLoggerBaseOutputHandlerSaver")
                                 .True("OutputHandler.Active")
                                 .True("OutputHandler.ApplyOutputParameters")
                                 .True("OutputHandler.StripHtml")
                                 .End()
                                 .Take();
}

// Copies the stream's whole contents, whatever its position, so saved bytes can be compared with
// expected bytes as plain strings.
std::string Bytes(TMemoryStream& AStream) {
  return {reinterpret_cast<const char*>(AStream.Memory()), AStream.Bytes().size()};
}

// The returned stream is left positioned after the written bytes. A save appends from there, while
// a load still reads from the start, as the second saving test shows.
TMemoryStream StreamOf(std::string_view ABytes) {
  TMemoryStream stream;
  stream.WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  return stream;
}

// A fresh, empty stream, so the answer is exactly the configuration and nothing else.
std::string Saved(TQLXCustomLogger& ALogger) {
  TMemoryStream stream;
  ALogger.SaveConfigurationToStream(stream);
  return Bytes(stream);
}

// Loads and answers the error's text, or "no error".
std::string Load(TQLXCustomLogger& ALogger, std::string_view ABytes) {
  TMemoryStream stream = StreamOf(ABytes);
  try {
    ALogger.LoadConfigurationFromStream(nullptr, stream);
  } catch (const Exception& error) {
    // Only errors derived from Exception become text; any other exception escapes and fails the
    // test.
    return error.Message();
  }
  return "no error";
}

TQLXLoggerCustomFileOutputHandler& FileHandler(TQLXLoggerBaseOutputHandler* AHandler) {
  // The reference form of dynamic_cast throws std::bad_cast when the handler is not a file
  // handler, so a wrong class fails the test instead of being used.
  return dynamic_cast<TQLXLoggerCustomFileOutputHandler&>(*AHandler);
}

// Members are built in the order they are declared, so FDir exists before FDocuments reads its
// path. They are destroyed in reverse order, so the variable is restored before the folder object
// goes away.
class StreamConfigurationTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  // Handlers made by a load take their default file name from here.
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
};

// ---- Saving

TEST_F(StreamConfigurationTest, ANewLoggerSavesItsRecordAndItsConsoleHandlersPair) {
  TQLXCustomLogger logger;
  // A logger that was never changed still writes a pair for the console handler it manages.
  EXPECT_EQ(Saved(logger), NewLoggerStream());
}

TEST_F(StreamConfigurationTest, SavingWritesAtTheStreamsPositionAndLoadingReadsFromItsStart) {
  TQLXCustomLogger logger;
  TMemoryStream stream = StreamOf("earlier");
  logger.SaveConfigurationToStream(stream);
  // The save started at position 7, after "earlier", and left those bytes in place.
  EXPECT_EQ(Bytes(stream), "earlier" + NewLoggerStream());

  // The earlier bytes now stand where the logger's record belongs.
  TQLXCustomLogger other;
  // The load reads from byte 0 and finds "earlier" where the record's header should be.
  EXPECT_EQ(Load(other, Bytes(stream)), "Invalid stream format");
}

TEST_F(StreamConfigurationTest, FilterOrdinalsWithoutAMemberNameAreLeftOut) {
  TQLXCustomLogger logger;
  // 0xF2 sets ordinals 1, 4, 5, 6 and 7. Only ordinal 1 has a member name, lfPublished, so the
  // others are dropped and the set is written with one name.
  logger.SetFilters(TQLXLoggerFilters::FromBits(0xF2));
  EXPECT_NE(Saved(logger).find(TBytes().Set("Logger.Filters", {"lfPublished"}).Take()), std::string::npos);
}

// ---- Loading

TEST_F(StreamConfigurationTest, ASavedLoggerWithThreeKindsOfHandlerLoadsBackEveryStoredSetting) {
  THookCountingLogger source;
  source.SetActive(false);
  source.SetOutputs({TQLXLoggerOutput::loValue, TQLXLoggerOutput::loMemoryUsage});
  source.SetFilters({TQLXLoggerFilter::lfPublished});
  source.SetLogLevelFilters({TQLXLoggerLogLevel::Error, TQLXLoggerLogLevel::Custom});
  source.SetExceptionHandling(true);
  // The value lies outside the 16-bit range, so getting it back whole shows the stream keeps the
  // full integer.
  source.SetCustomLogLevel(-40000);
  TQLXLoggerOutputFormats& formats = *source.OutputFormats();
  formats.SetTimeStampFormat("<{%dt}>");
  formats.SetProcessIDFormat("pid {%s}");
  formats.SetThreadIDFormat("");
  // Longer than 255 bytes, so the text cannot fit a one-byte length; the round trip shows long
  // texts are kept.
  formats.SetMemoryUsageFormat(std::string(300, 'm'));
  // Multi-byte UTF-8 texts are expected back byte for byte.
  formats.SetLogLevelFormat("\xE6\x97\xA5\xE6\x9C\xAC {%s}");
  formats.SetNameFormat("caf\xC3\xA9 {%s}");
  formats.SetValueFormat("v {%s}");
  formats.SetTypeFormat("t {%s}");
  TQLXLoggerTextOutputHandler named(FDir.File("a.log"));
  named.SetName("A");
  named.SetStripHtml(true);
  TQLXLoggerConsoleOutputHandler unnamed;
  unnamed.SetActive(false);
  unnamed.SetApplyOutputParameters(false);
  source.RegisterOutputHandler(&named);
  source.RegisterOutputHandler(&unnamed);
  // Registering a class makes the logger create and manage a handler of that class. This one
  // appears in the stream as a pair with Managed True.
  auto& managed = FileHandler(source.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>()));
  managed.SetFileName(FDir.File("managed.log"));
  managed.SetName("M");
  // False is not written, so the handler the target builds for this pair keeps its default
  // StripHtml.
  managed.SetStripHtml(false);

  THookCountingLogger target;
  // Set only on the target. It must survive the load because the stream never mentions it.
  target.SetUtcTimeStamp(true);
  // Same name as the source's named handler but a different file and level filter. The load
  // overwrites the file name and leaves the level filter alone.
  TQLXLoggerTextOutputHandler targetNamed(FDir.File("other.log"));
  targetNamed.SetName("A");
  targetNamed.SetLogLevelFilters({TQLXLoggerLogLevel::Info});
  TQLXLoggerConsoleOutputHandler targetUnnamed;
  target.RegisterOutputHandler(&targetNamed);
  target.RegisterOutputHandler(&targetUnnamed);
  EXPECT_EQ(Load(target, Saved(source)), "no error");

  EXPECT_FALSE(target.Active());
  EXPECT_EQ(target.Outputs().Bits(), source.Outputs().Bits());
  EXPECT_EQ(target.Filters().Bits(), source.Filters().Bits());
  EXPECT_EQ(target.LogLevelFilters().Bits(), source.LogLevelFilters().Bits());
  EXPECT_TRUE(target.ExceptionHandling());
  EXPECT_EQ(target.Attached, 1);
  EXPECT_EQ(target.CustomLogLevel(), -40000);
  const TQLXLoggerOutputFormats& loaded = *target.OutputFormats();
  EXPECT_EQ(loaded.TimeStampFormat(), "<{%dt}>");
  EXPECT_EQ(loaded.ProcessIDFormat(), "pid {%s}");
  EXPECT_EQ(loaded.ThreadIDFormat(), "[{%s}]");  // an empty format is not stored
  EXPECT_EQ(loaded.MemoryUsageFormat(), std::string(300, 'm'));
  EXPECT_EQ(loaded.LogLevelFormat(), "\xE6\x97\xA5\xE6\x9C\xAC {%s}");
  EXPECT_EQ(loaded.NameFormat(), "caf\xC3\xA9 {%s}");
  EXPECT_EQ(loaded.ValueFormat(), "v {%s}");
  EXPECT_EQ(loaded.TypeFormat(), "t {%s}");
  EXPECT_TRUE(target.UtcTimeStamp());  // not published, not in the stream

  // Registered handlers are matched by name and keep their class and level filter.
  EXPECT_EQ(targetNamed.FileName(), FDir.File("a.log"));
  EXPECT_TRUE(targetNamed.StripHtml());
  EXPECT_EQ(targetNamed.LogLevelFilters().Bits(), TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Info}.Bits());
  EXPECT_FALSE(targetUnnamed.Active());
  EXPECT_FALSE(targetUnnamed.ApplyOutputParameters());

  // Each managed pair adds a handler after the target's own console handler.
  ASSERT_EQ(target.ManagedOutputHandlers().size(), 3u);
  // Index 0 is the target's own console handler, 1 comes from the pair for the source's console
  // handler, and 2 comes from the source's managed text handler.
  EXPECT_EQ(target.ManagedOutputHandlers()[1]->ClassName(), "TQLXLoggerConsoleOutputHandler");
  auto& added = FileHandler(target.ManagedOutputHandlers()[2].get());
  EXPECT_EQ(added.ClassName(), "TQLXLoggerTextOutputHandler");
  EXPECT_EQ(added.Name(), "M");
  EXPECT_EQ(added.FileName(), FDir.File("managed.log"));
  EXPECT_TRUE(added.StripHtml());  // saved False, which is not written
}

TEST_F(StreamConfigurationTest, AStoredModeThatDiffersReplacesTheTimeStampFormatReadBeforeIt) {
  TQLXCustomLogger source;
  source.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
  source.OutputFormats()->SetTimeStampFormat("<{%d}>");
  const std::string saved = Saved(source);

  // A fresh logger starts in tsomDateTime. Reading the stored tsomTicks changes the mode, which
  // replaces the "<{%d}>" just read with that mode's default format.
  TQLXCustomLogger fresh;
  Load(fresh, saved);
  EXPECT_EQ(fresh.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomTicks);
  EXPECT_EQ(fresh.OutputFormats()->TimeStampFormat(), "[{%d} ticks]");

  // Already in tsomTicks, this logger sees no change of mode, so the stored "<{%d}>" stays.
  TQLXCustomLogger sameMode;
  sameMode.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
  Load(sameMode, saved);
  EXPECT_EQ(sameMode.OutputFormats()->TimeStampFormat(), "<{%d}>");
}

TEST_F(StreamConfigurationTest, AnUnnamedHandlersRecordGoesToTheFirstUnnamedRegisteredHandler) {
  TQLXCustomLogger source;
  TQLXLoggerConsoleOutputHandler sourceA;
  sourceA.SetName("A");
  TQLXLoggerConsoleOutputHandler sourceUnnamed;
  sourceUnnamed.SetActive(false);
  source.RegisterOutputHandler(&sourceA);
  source.RegisterOutputHandler(&sourceUnnamed);

  // The target has one handler named A and two unnamed ones. The source's unnamed record, with
  // Active False, must go to the first unnamed handler only.
  TQLXCustomLogger target;
  TQLXLoggerConsoleOutputHandler a;
  a.SetName("A");
  TQLXLoggerConsoleOutputHandler first;
  TQLXLoggerConsoleOutputHandler second;
  target.RegisterOutputHandler(&a);
  target.RegisterOutputHandler(&first);
  target.RegisterOutputHandler(&second);
  EXPECT_EQ(Load(target, Saved(source)), "no error");
  EXPECT_TRUE(a.Active());
  EXPECT_FALSE(first.Active());
  // The second unnamed handler is not touched and keeps its default Active.
  EXPECT_TRUE(second.Active());
}

TEST_F(StreamConfigurationTest, LoadingANewLoggersStreamAddsASecondConsoleHandler) {
  TQLXCustomLogger logger;
  EXPECT_EQ(Load(logger, NewLoggerStream()), "no error");
  // The load does not reuse the existing managed console handler. The stored pair creates a new
  // one next to it.
  ASSERT_EQ(logger.ManagedOutputHandlers().size(), 2u);
  EXPECT_EQ(logger.ManagedOutputHandlers()[1]->ClassName(), "TQLXLoggerConsoleOutputHandler");
}

TEST_F(StreamConfigurationTest, ErrorsInTheLoggersRecordReachTheCallerAndKeepWhatWasRead) {
  TQLXCustomLogger logger;
  const std::string record = TBytes()
                                 .Header("TQLXLoggerSaver")
                                 .False("Logger.Active")
                                 .True("Logger.UtcTimeStamp")
                                 .Ident("Logger.TimeStampOutputMode", "tsomTicks")
                                 .End()
                                 .Take();
  // Active False was read before the bad property and stays applied. The error ends the record, so
  // the mode after it is never read and keeps its default tsomDateTime.
  EXPECT_EQ(Load(logger, record),
            "Error reading TQLXLoggerSaver.Logger.UtcTimeStamp: Property Logger.UtcTimeStamp does not exist");
  EXPECT_FALSE(logger.Active());
  EXPECT_FALSE(logger.UtcTimeStamp());
  EXPECT_EQ(logger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomDateTime);
}

TEST_F(StreamConfigurationTest, PairsThatCannotBeUsedAreSkippedWithoutError) {
  const std::string unknownClass = TBytes()
                                       .Header("TQLXLoggerBaseOutputHandlerClassSaver")
                                       .Text("OutputHandlerClassName", "TNoSuchHandler")
                                       .True("Managed")
                                       .End()
                                       .Take();
  const std::string notAHandler = TBytes()
                                      .Header("TQLXLoggerBaseOutputHandlerClassSaver")
                                      .Text("OutputHandlerClassName", "TComponent")
                                      .True("Managed")
                                      .End()
                                      .Take();
  const std::string handlerRecord =
      TBytes().Header("TQLXLoggerBaseOutputHandlerSaver").False("OutputHandler.Active").End().Take();
  TQLXCustomLogger logger;
  // An unknown class and a class that is not a handler each lose their whole pair, including the
  // handler record after it. The trailing three bytes, too short to form a record, are ignored
  // without error.
  EXPECT_EQ(Load(logger, NewLoggerRecord() + unknownClass + handlerRecord + notAHandler + handlerRecord + "TPF"),
            "no error");
  EXPECT_EQ(logger.ManagedOutputHandlers().size(), 1u);
  // Neither skipped Active False reached the logger's own handler.
  EXPECT_TRUE(logger.ManagedOutputHandlers()[0]->Active());
}

TEST_F(StreamConfigurationTest, ADamagedRecordCostsOnlyItsOwnPair) {
  const auto classRecord = [](std::string_view AClassName) {
    return TBytes()
        .Header("TQLXLoggerBaseOutputHandlerClassSaver")
        .Text("OutputHandlerClassName", AClassName)
        .True("Managed")
        .End()
        .Take();
  };
  const std::string handlerHeader = TBytes().Header("TQLXLoggerBaseOutputHandlerSaver").Take();
  const std::string inactive = handlerHeader + TBytes().False("OutputHandler.Active").End().Take();
  const struct {
    const char* Damage;
    std::string Pair;
  } cases[] = {
      {"unknown value tag", classRecord("TQLXLoggerConsoleOutputHandler") + handlerHeader +
                                TBytes().Short("OutputHandler.Active").Byte(0xEE).End().Take()},
      {"string longer than the record",
       classRecord("TQLXLoggerConsoleOutputHandler") + handlerHeader +
           TBytes().Short("OutputHandler.Name").Byte(12).U32(4000).Raw("abc").End().Take()},
      {"no signature", classRecord("TQLXLoggerConsoleOutputHandler") + "TPX0" + inactive.substr(4)},
      {"child components", classRecord("TQLXLoggerConsoleOutputHandler") + inactive.substr(0, inactive.size() - 1) +
                               TBytes().Byte(1).Take()},
      {"damaged class record",
       TBytes().Header("TQLXLoggerBaseOutputHandlerClassSaver").Short("OutputHandlerClassName").Byte(0xEE).Take() +
           inactive},
  };
  for (const auto& damaged : cases) {
    TQLXCustomLogger logger;
    const std::string good = classRecord("TQLXLoggerTextOutputHandler") + inactive;
    EXPECT_EQ(Load(logger, NewLoggerRecord() + damaged.Pair + good + good), "no error") << damaged.Damage;
    // The logger's own console handler plus what the pairs made; the two good pairs always.
    const auto& managed = logger.ManagedOutputHandlers();
    // Own console handler plus the two good pairs. A damaged pair may or may not leave a handler
    // behind, so only the last two are checked.
    ASSERT_GE(managed.size(), 3u) << damaged.Damage;
    for (size_t i = managed.size() - 2; i < managed.size(); ++i) {
      EXPECT_EQ(managed[i]->ClassName(), "TQLXLoggerTextOutputHandler") << damaged.Damage;
      EXPECT_FALSE(managed[i]->Active()) << damaged.Damage;
    }
  }
}

TEST_F(StreamConfigurationTest, AStreamCutShortFailsOnlyInsideTheLoggersRecord) {
  const std::string stream = NewLoggerStream();
  const size_t loggerRecord = NewLoggerRecord().size();
  // Every cut of the full stream is tried. Cuts shorter than the logger's record fail; at the
  // record's end or later the record is whole and the cut pair is dropped. For example, length
  // equal to loggerRecord gives "no error".
  for (size_t length = 1; length < stream.size(); ++length) {
    TQLXCustomLogger logger;
    // Set to false first, so Active True after the load proves the record was read.
    logger.SetActive(false);
    const std::string error = Load(logger, stream.substr(0, length));
    if (length < loggerRecord) {
      EXPECT_EQ(error, "Stream read error") << length;
    } else {
      EXPECT_EQ(error, "no error") << length;
      EXPECT_TRUE(logger.Active()) << length;
    }
  }
}

TEST_F(StreamConfigurationTest, AnyBytesLoadOrFailWithTheReadersError) {
  const std::string valid = NewLoggerStream();
  // Fixed seed, so every run tries the same 1000 inputs and a failure can be repeated.
  std::mt19937 random(99);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = valid;
    // A third of the rounds use 0 to 95 random bytes. The rest change 1 to 6 random bytes of a
    // valid stream, which is never empty, so the index modulo its size is defined.
    if (round % 3 == 0) {
      bytes.resize(random() % 96);
      for (char& byte : bytes) byte = static_cast<char>(random());
    } else {
      for (int flips = 1 + static_cast<int>(random() % 6); flips > 0; --flips)
        bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    TQLXCustomLogger logger;
    TMemoryStream stream = StreamOf(bytes);
    try {
      logger.LoadConfigurationFromStream(nullptr, stream);
      // Any exception other than EReadError escapes the catch and fails the test.
      EXPECT_EQ(stream.Position(), stream.Size());  // the handler passes read to the end
    } catch (const EReadError&) {
    }
  }
}

// ---- Files

TEST_F(StreamConfigurationTest, SavingReplacesTheWholeFileAndLeavesNothingElseBehind) {
  const std::string file = FDir.File("logger.stream.config");
  // The old file is longer than the new stream, so an exact match shows no old tail is left.
  WriteFileBytes(file, std::string(4096, 'x'));
  ::chmod(file.c_str(), 0640);
  TQLXCustomLogger logger;
  logger.SaveConfigurationToFileStream(file);
  EXPECT_EQ(ReadFileBytes(file), NewLoggerStream());
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
  // Only the saved file remains in the folder, so no side file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()), {}), 1);
}

TEST_F(StreamConfigurationTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewFileWhole) {
  const std::string file = FDir.File("logger.stream.config");
  TQLXCustomLogger shortOne;
  TQLXCustomLogger longOne;
  // 100000 bytes make a save slow, which widens the window in which the child can be killed
  // mid-write.
  longOne.OutputFormats()->SetValueFormat(std::string(100000, 'v'));
  const std::string shortBytes = Saved(shortOne);
  const std::string longBytes = Saved(longOne);
  for (int round = 0; round < 10; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates the two configurations. _exit ends it without running the test
      // framework's exit handling.
      for (int save = 0; save < 100000; ++save) (save % 2 ? longOne : shortOne).SaveConfigurationToFileStream(file);
      ::_exit(0);
    }
    while (!std::filesystem::exists(file)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // The wait grows by 3 ms each round (1, 4, 7 ms and so on), so the kill lands at different
    // points of the saves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + round * 3));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string left = ReadFileBytes(file);
    // Whatever moment the kill hit, the file must hold exactly one complete save.
    EXPECT_TRUE(left == shortBytes || left == longBytes) << "round " << round << ": " << left.size() << " bytes";
  }
}

TEST_F(StreamConfigurationTest, FilesThatCannotBeOpenedOrCreatedRaiseTheFileErrors) {
  const std::string missing = FDir.File("missing.stream.config");
  TQLXCustomLogger logger;
  try {
    logger.LoadConfigurationFromFileStream(nullptr, missing);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // The folder "no" does not exist, so the file cannot be created.
  const std::string noFolder = FDir.File("no/folder.stream.config");
  try {
    logger.SaveConfigurationToFileStream(noFolder);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file \"" + noFolder + "\". No such file or directory");
  }
  // A read-only file is not replaced behind its back.
  const std::string readOnly = FDir.File("read-only.stream.config");
  WriteFileBytes(readOnly, "old");
  ::chmod(readOnly.c_str(), 0444);
  try {
    logger.SaveConfigurationToFileStream(readOnly);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file \"" + readOnly + "\". Permission denied");
  }
  EXPECT_EQ(ReadFileBytes(readOnly), "old");
}

TEST_F(StreamConfigurationTest, AHandlersOwnFileRestoresWhatItsRecordHolds) {
  const std::string file = FDir.File("handler.stream.config");
  TQLXLoggerTextOutputHandler saved(FDir.File("out.log"));
  saved.SetName("Main");
  saved.SetStripHtml(true);
  saved.SetActive(false);
  saved.SaveConfigurationToFileStream(file);
  // A handler's own file holds only its record. Name and FileName appear because they are not
  // empty.
  EXPECT_EQ(ReadFileBytes(file), TBytes()
                                     .Header("TQLXLoggerBaseOutputHandlerSaver")
                                     .False("OutputHandler.Active")
                                     .True("OutputHandler.ApplyOutputParameters")
                                     .Text("OutputHandler.Name", "Main")
                                     .True("OutputHandler.StripHtml")
                                     .Text("OutputHandler.FileName", FDir.File("out.log"))
                                     .End()
                                     .Take());

  // Built with another file name, so the loaded FileName can only come from the file.
  TQLXLoggerTextOutputHandler loaded(FDir.File("else.log"));
  loaded.LoadConfigurationFromFileStream(file);
  EXPECT_FALSE(loaded.Active());
  EXPECT_EQ(loaded.Name(), "Main");
  EXPECT_TRUE(loaded.StripHtml());
  EXPECT_EQ(loaded.FileName(), FDir.File("out.log"));

  // What the record leaves out (StripHtml False, an empty FileName) stays as it was.
  TQLXLoggerTextOutputHandler plain("");
  plain.SaveConfigurationToFileStream(file);
  loaded.LoadConfigurationFromFileStream(file);
  EXPECT_TRUE(loaded.StripHtml());
  EXPECT_EQ(loaded.FileName(), FDir.File("out.log"));
  // plain has no name either, so no Name is stored and "Main" remains.
  EXPECT_EQ(loaded.Name(), "Main");
}

}  // namespace
}  // namespace didu
