/*
 * The logger's INI configuration is saved and loaded here through real files. A save writes a
 * General section and then one section per output handler, named Managed or Unmanaged, a position,
 * the handler's class and, when it has one, its name. A load walks the sections in file order: it
 * applies General to the logger, adds a handler for each Managed section of a class it can create,
 * and configures the registered handler an Unmanaged section selects. The fixture's Write, Load
 * and Saved share one scratch file. THookCountingLogger's Attached and Detached counters show each
 * time a load attaches or detaches the exception hook.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>

#include "HookCountingLogger.h"
#include "rtl/DebugOutput.h"
#include "rtl/IniFiles.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::THookCountingLogger;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

class IniConfigurationTest : public ::testing::Test {
 protected:
  // Replaces the whole scratch file with AText and returns its path, so one file serves every
  // save, load and read in a test.
  std::string Write(std::string_view AText) {
    WriteFileBytes(FFile, AText);
    return FFile;
  }
  // Each call rewrites the file before loading, so a later Load never sees text written earlier in
  // the test.
  void Load(std::string_view AText) { FLogger.LoadConfigurationFromFile(nullptr, Write(AText)); }
  std::string Saved() { return ReadFileBytes(FFile); }

  // Discards all debug output while the fixture lives; as the first member it is built before the
  // logger and destroyed after it.
  TScopedDebugOutputSink FSink{[](std::string_view) {}};
  TScratchDir FDir;
  // Needs FDir declared above it, since members are initialized in declaration order.
  std::string FFile = FDir.File("logger.ini");
  THookCountingLogger FLogger;
};

// The exact bytes a freshly built logger saves into an empty file: CRLF line ends, the General
// keys in this order, and one Managed section for the console handler a new logger starts with.
constexpr std::string_view kNewLoggerFile =
    "[General]\r\n"
    "Active=1\r\n"
    "ExceptionHandling=0\r\n"
    "TimeStampOutputMode=0\r\n"
    "Filters=0;1;2;3\r\n"
    "LogLevelFilters=0;1;2;3;4;5;6;7\r\n"
    "Outputs=0;4;5;6;7\r\n"
    "TimeStampFormat=[{%dt}]\r\n"
    "LogLevelFormat=[{%s}]\r\n"
    "NameFormat=[Name: {%s}]\r\n"
    "ValueFormat=[Value: {%s}]\r\n"
    "TypeFormat=[Type: {%s}]\r\n"
    "[Managed.0.TQLXLoggerConsoleOutputHandler]\r\n"
    "Active=1\r\n"
    "ApplyOutputParameters=1\r\n";

// ---- Saving

TEST_F(IniConfigurationTest, ANewLoggerSavesItsDefaultsAndItsConsoleHandler) {
  // The scratch file does not exist yet, so the save creates it and writes only the logger's own
  // sections.
  FLogger.SaveConfigurationToFile(FFile);
  EXPECT_EQ(Saved(), kNewLoggerFile);
}

TEST_F(IniConfigurationTest, SavingWritesChangedSettingsAndNamedHandlerSections) {
  FLogger.SetActive(false);
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicksDelta);
  FLogger.SetFilters({});
  FLogger.SetOutputs({TQLXLoggerOutput::loValue});
  FLogger.OutputFormats()->SetTypeFormat("<{%s}>");
  // Registered by pointer, so it is saved as an unmanaged handler under its name.
  TQLXLoggerTextOutputHandler text(FDir.File("out.log"));
  text.SetName("Main");
  text.SetApplyOutputParameters(false);
  FLogger.RegisterOutputHandler(&text);
  FLogger.SaveConfigurationToFile(FFile);

  TIniFile ini(FFile);
  EXPECT_EQ(ini.ReadString("General", "Active", ""), "0");
  // The mode is stored as its ordinal, 6 for tsomTicksDelta.
  EXPECT_EQ(ini.ReadString("General", "TimeStampOutputMode", ""), "6");
  // The default "x" tells a missing key from an empty one: an empty set is written as an empty
  // value.
  EXPECT_EQ(ini.ReadString("General", "Filters", "x"), "");
  EXPECT_EQ(ini.ReadString("General", "Outputs", ""), std::to_string(static_cast<int>(TQLXLoggerOutput::loValue)));
  EXPECT_EQ(ini.ReadString("General", "TypeFormat", ""), "<{%s}>");
  const std::string section = "Unmanaged.0.TQLXLoggerTextOutputHandler.Main";
  // A text handler's section adds FileName to the Active and ApplyOutputParameters keys.
  EXPECT_EQ(ini.ReadSectionValues(section),
            (std::vector<std::string>{"Active=1", "ApplyOutputParameters=0", "FileName=" + FDir.File("out.log")}));
  // In a new file the unmanaged section comes first, so the managed console section ends the file.
  EXPECT_EQ(ini.ReadSections().back(), "Managed.0.TQLXLoggerConsoleOutputHandler");
}

TEST_F(IniConfigurationTest, SavingKeepsWhatItDoesNotWrite) {
  // Prefilled with a comment line, a foreign section and a foreign key in General, none of which
  // the save writes.
  Write("; kept\r\n[Other]\r\nKey=Value\r\n[General]\r\nExtra=1\r\nActive=0\r\n");
  TQLXLoggerConsoleOutputHandler first, second;
  FLogger.RegisterOutputHandler(&first);
  FLogger.RegisterOutputHandler(&second);
  // This first save writes Unmanaged.0 and Unmanaged.1 for the two console handlers.
  FLogger.SaveConfigurationToFile(FFile);
  FLogger.UnregisterOutputHandler(&second);
  // The second save has only one unmanaged handler to write, and it removes nothing.
  FLogger.SaveConfigurationToFile(FFile);

  TIniFile ini(FFile);
  EXPECT_TRUE(ini.SectionExists("Unmanaged.1.TQLXLoggerConsoleOutputHandler"));  // the removed handler's
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "Value");
  EXPECT_EQ(ini.ReadString("General", "Extra", ""), "1");
  // A key the save owns is overwritten in place: the prefilled 0 becomes the logger's 1.
  EXPECT_EQ(ini.ReadString("General", "Active", ""), "1");
  // rfind at position 0 checks that the file still starts with the comment.
  EXPECT_EQ(Saved().rfind("; kept\r\n", 0), 0u);
}

TEST_F(IniConfigurationTest, AnUnwritableFileStopsTheSaveNamingTheFile) {
  const std::string file = FDir.File("missing-folder/logger.ini");
  try {
    FLogger.SaveConfigurationToFile(file);
    FAIL() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(error.Message(), "Unable to write to " + file);
  }
}

TEST_F(IniConfigurationTest, ASaveIntoSectionsSpelledInAnotherCaseIsFoundByTheNextLoad) {
  // A file written by hand, or by a program that kept the spelling it found.
  Write(
      "[general]\r\nactive=1\r\noutputs=0\r\n"
      "[managed.0.tqlxloggerconsoleoutputhandler]\r\nACTIVE=1\r\n"
      "[unmanaged.0.TQLXLoggerTextOutputHandler.main]\r\nfilename=old.log\r\n");
  TQLXLoggerTextOutputHandler text(FDir.File("main.log"));
  text.SetName("Main");
  FLogger.RegisterOutputHandler(&text);
  FLogger.SetActive(false);
  // front() is the console handler the logger was built with, saved as Managed.0.
  FLogger.ManagedOutputHandlers().front()->SetActive(false);
  FLogger.SaveConfigurationToFile(FFile);
  // Sections and keys that already exist keep their place but take the logger's spelling. Keys the
  // file lacked follow them in the logger's usual order. That is why Active and Outputs lead
  // General and FileName leads the text handler's section.
  EXPECT_EQ(Saved(),
            "[General]\r\nActive=0\r\nOutputs=0;4;5;6;7\r\nExceptionHandling=0\r\nTimeStampOutputMode=0\r\n"
            "Filters=0;1;2;3\r\nLogLevelFilters=0;1;2;3;4;5;6;7\r\nTimeStampFormat=[{%dt}]\r\n"
            "LogLevelFormat=[{%s}]\r\nNameFormat=[Name: {%s}]\r\nValueFormat=[Value: {%s}]\r\n"
            "TypeFormat=[Type: {%s}]\r\n"
            "[Managed.0.TQLXLoggerConsoleOutputHandler]\r\nActive=0\r\nApplyOutputParameters=1\r\n"
            "[Unmanaged.0.TQLXLoggerTextOutputHandler.Main]\r\nFileName=" +
                FDir.File("main.log") + "\r\nActive=1\r\nApplyOutputParameters=1\r\n");

  THookCountingLogger other;
  TQLXLoggerTextOutputHandler otherText("other.log");
  otherText.SetName("Main");
  other.RegisterOutputHandler(&otherText);
  // A separate logger, with its own handler named Main, reads the file written above.
  other.LoadConfigurationFromFile(nullptr, FFile);
  EXPECT_FALSE(other.Active());
  EXPECT_EQ(other.Outputs(), FLogger.Outputs());
  ASSERT_EQ(other.ManagedOutputHandlers().size(), 2u);
  EXPECT_FALSE(other.ManagedOutputHandlers()[1]->Active());
  // The Unmanaged section named Main selected otherText and replaced its file name.
  EXPECT_EQ(otherText.FileName(), FDir.File("main.log"));
  // Both loggers outlive these local handlers, so the handlers are taken off before the test body
  // ends.
  FLogger.UnregisterAllOutputHandlers();
  other.UnregisterAllOutputHandlers();
}

// ---- Loading the logger's settings

TEST_F(IniConfigurationTest, LoadingASavedFileReproducesTheSettingsAndAddsItsHandlers) {
  FLogger.SetExceptionHandling(true);
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomMicroseconds);
  FLogger.SetLogLevelFilters({TQLXLoggerLogLevel::Error});
  FLogger.OutputFormats()->SetNameFormat("N={%s}");
  FLogger.SaveConfigurationToFile(FFile);

  THookCountingLogger other;
  other.LoadConfigurationFromFile(nullptr, FFile);
  EXPECT_TRUE(other.ExceptionHandling());
  // Switching exception handling on during the load attaches the hook once.
  EXPECT_EQ(other.Attached, 1);
  EXPECT_EQ(other.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomMicroseconds);
  EXPECT_EQ(other.LogLevelFilters(), FLogger.LogLevelFilters());
  EXPECT_EQ(other.Filters(), FLogger.Filters());
  EXPECT_EQ(other.Outputs(), FLogger.Outputs());
  EXPECT_EQ(other.OutputFormats()->NameFormat(), "N={%s}");
  EXPECT_EQ(other.OutputFormats()->TimeStampFormat(), FLogger.OutputFormats()->TimeStampFormat());
  ASSERT_EQ(other.ManagedOutputHandlers().size(), 2u);  // its own console handler and the loaded one
  EXPECT_EQ(other.ManagedOutputHandlers()[1]->ClassName(), "TQLXLoggerConsoleOutputHandler");

  other.LoadConfigurationFromFile(nullptr, FFile);  // loading never removes, every load adds
  // The second load adds the file's console handler again.
  EXPECT_EQ(other.ManagedOutputHandlers().size(), 3u);
}

TEST_F(IniConfigurationTest, GeneralSectionValues) {
  using L = TQLXLoggerLogLevel;
  using O = TQLXLoggerOutput;
  // One case: a General section to load, and the checks to run on the logger that loaded it.
  struct TCase {
    std::string_view Name;
    std::string Section;
    std::function<void(const THookCountingLogger&)> Check;
  };
  const TCase cases[] = {
      {"a section without the sets empties them and keeps the formats", "[General]\r\n",
       [](const THookCountingLogger& ALogger) {
         // A General section that lacks the set keys empties all three sets. Active and the preset
         // value format stay as they were.
         EXPECT_TRUE(ALogger.LogLevelFilters().Empty());
         EXPECT_TRUE(ALogger.Outputs().Empty());
         EXPECT_TRUE(ALogger.Filters().Empty());
         EXPECT_TRUE(ALogger.Active());
         EXPECT_EQ(ALogger.OutputFormats()->ValueFormat(), "<v>");
       }},
      {"an empty level filter accepts no level", "[General]\r\nLogLevelFilters=\r\nOutputs=0\r\n",
       [](const THookCountingLogger& ALogger) {
         EXPECT_TRUE(ALogger.LogLevelFilters().Empty());
         // Outputs=0 gives exactly the output with ordinal 0.
         EXPECT_EQ(ALogger.Outputs(), TQLXLoggerOutputs{O(0)});
       }},
      {"only the low eight bits of an ordinal count", "[General]\r\nOutputs=256\r\nLogLevelFilters=9;-1\r\n",
       [](const THookCountingLogger& ALogger) {
         // 256 keeps its low eight bits, 0, so only output 0 is set.
         EXPECT_EQ(ALogger.Outputs(), TQLXLoggerOutputs{O(0)});
         // 9 names no level, and neither does -1, whose low eight bits are 255, so the set ends
         // empty instead of failing.
         EXPECT_TRUE(ALogger.LogLevelFilters().Empty());
       }},
      {"text that is no integer takes the key's default",
       "[General]\r\nActive=true\r\nExceptionHandling=true\r\nTimeStampOutputMode=two\r\n",
       [](const THookCountingLogger& ALogger) {
         // "true" is no integer, so each key falls back to its default: Active on, exception
         // handling off, and the tsomDateTime mode.
         EXPECT_TRUE(ALogger.Active());
         EXPECT_FALSE(ALogger.ExceptionHandling());
         EXPECT_EQ(ALogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomDateTime);
       }},
      {"any nonzero integer is true; hexadecimal after 0x",
       "[General]\r\nactive=-7\r\nEXCEPTIONHANDLING=0x10\r\nTimeStampOutputMode=0x3\r\nLogLevelFilters=$4;0x5\r\n",
       [](const THookCountingLogger& ALogger) {
         // Key names match in any case, so active and EXCEPTIONHANDLING are read.
         EXPECT_TRUE(ALogger.Active());
         EXPECT_TRUE(ALogger.ExceptionHandling());
         EXPECT_EQ(ALogger.Attached, 1);
         // 0x3 reads as 3, tsomTicks.
         EXPECT_EQ(ALogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomTicks);
         // $4 and 0x5 read as 4 and 5, the ordinals of Error and Exception.
         EXPECT_EQ(ALogger.LogLevelFilters(), (TQLXLoggerLogLevelFilters{L::Error, L::Exception}));
       }},
      {"zero switches off", "[General]\r\nActive=0\r\nExceptionHandling=0\r\n",
       [](const THookCountingLogger& ALogger) {
         EXPECT_FALSE(ALogger.Active());
         EXPECT_FALSE(ALogger.ExceptionHandling());
         // The load calls the detach hook once, even though the fresh logger's exception handling
         // was already off.
         EXPECT_EQ(ALogger.Detached, 1);
       }},
      {"the mode keeps its low eight bits", "[General]\r\nTimeStampOutputMode=257\r\n",
       [](const THookCountingLogger& ALogger) {
         // 257 is 256 + 1; its low eight bits give 1, tsomMilliseconds.
         EXPECT_EQ(ALogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomMilliseconds);
       }},
      {"a number that names no mode takes the default mode", "[General]\r\nTimeStampOutputMode=7\r\n",
       [](const THookCountingLogger& ALogger) {
         // 7 names no mode, so the result is tsomDateTime, as for unreadable text.
         EXPECT_EQ(ALogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomDateTime);
       }},
      {"a mode without a format installs the mode's format", "[General]\r\nTimeStampOutputMode=1\r\n",
       [](const THookCountingLogger& ALogger) { EXPECT_EQ(ALogger.OutputFormats()->TimeStampFormat(), "[{%d} ms]"); }},
      {"a format in the file wins over the mode's", "[General]\r\nTimeStampOutputMode=1\r\nTimeStampFormat=<{%d}>\r\n",
       [](const THookCountingLogger& ALogger) { EXPECT_EQ(ALogger.OutputFormats()->TimeStampFormat(), "<{%d}>"); }},
      {"only the five formats are read",
       "[General]\r\nLogLevelFormat=L\r\nNameFormat=N\r\nValueFormat=V\r\nTypeFormat=T\r\nProcessIDFormat=P\r\n",
       [](const THookCountingLogger& ALogger) {
         const TQLXLoggerOutputFormats& formats = *ALogger.OutputFormats();
         // The four formats are joined so that one comparison shows each took its one-letter
         // value.
         EXPECT_EQ(formats.LogLevelFormat() + formats.NameFormat() + formats.ValueFormat() + formats.TypeFormat(),
                   "LNVT");
         // ProcessIDFormat is not among the keys read, so it keeps its default.
         EXPECT_EQ(formats.ProcessIDFormat(), "[{%s}]");
       }},
      {"a lower-case general section is not the logger's", "[general]\r\nActive=0\r\nOutputs=\r\n",
       [](const THookCountingLogger& ALogger) {
         // Unlike keys, the section name is matched in its exact case, so nothing is read. Active
         // stays on, and Outputs keeps bits 0, 4, 5, 6 and 7, the 0;4;5;6;7 a new logger saves.
         EXPECT_TRUE(ALogger.Active());
         EXPECT_EQ(ALogger.Outputs(), TQLXLoggerOutputs::FromBits(0b11110001));
       }},
      {"a value is read up to 2,047 UTF-16 units",
       "[General]\r\nValueFormat=" + std::string(2046, 'v') + "\xF0\x9F\x98\x80" + "\r\n",
       [](const THookCountingLogger& ALogger) {
         // The emoji's surrogate pair would end past the limit, so it is cut.
         EXPECT_EQ(ALogger.OutputFormats()->ValueFormat(), std::string(2046, 'v'));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THookCountingLogger logger;
    // The mode goes to tsomTicks and back, so every case starts in tsomDateTime reached through a
    // change of mode. The value format <v> tells a kept value from a loaded one.
    logger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
    logger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomDateTime);
    logger.OutputFormats()->SetValueFormat("<v>");
    logger.LoadConfigurationFromFile(nullptr, Write(c.Section));
    c.Check(logger);
  }
}

TEST_F(IniConfigurationTest, ABadSetElementStopsTheLoadKeepingWhatWasReadBefore) {
  FLogger.SetActive(false);
  try {
    // The empty element between the two semicolons is no integer.
    Load(
        "[General]\r\nActive=1\r\nFilters=0;;1\r\nLogLevelFilters=1\r\nTypeFormat=T\r\n"
        "[Managed.0.TQLXLoggerConsoleOutputHandler]\r\n");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'' is not a valid integer value for Integer type");
  }
  // Active=1 was read before the failing Filters key.
  EXPECT_TRUE(FLogger.Active());
  // Filters holds lfPublic alone, not the four defaults, so the set changed before the empty
  // element failed.
  EXPECT_EQ(FLogger.Filters(), TQLXLoggerFilters{TQLXLoggerFilter::lfPublic});
  // LogLevelFilters and TypeFormat come after the failure and keep their defaults.
  EXPECT_EQ(FLogger.LogLevelFilters(), AllLogLevels);
  EXPECT_EQ(FLogger.OutputFormats()->TypeFormat(), "[Type: {%s}]");
  // The Managed section after General is not reached, so no handler is added.
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(IniConfigurationTest, LevelSetsTakeLevelNamesInAnyCaseAndSaveOrdinals) {
  // Names and an ordinal mix in one list; debug and WARNING match regardless of case.
  Load("[General]\r\nLogLevelFilters=debug;WARNING;5;Custom\r\n");
  EXPECT_EQ(FLogger.LogLevelFilters(),
            (TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug, TQLXLoggerLogLevel::Warning,
                                       TQLXLoggerLogLevel::Exception, TQLXLoggerLogLevel::Custom}));
  FLogger.SaveConfigurationToFile(FFile);
  // The save writes the ordinals, 1;3;5;7, not the names.
  EXPECT_EQ(TIniFile(FFile).ReadString("General", "LogLevelFilters", ""), "1;3;5;7");
  // Names are the levels' own: another set takes none, and a wrong name stops the load.
  EXPECT_THROW(Load("[General]\r\nOutputs=Debug\r\n"), EConvertError);
  EXPECT_THROW(Load("[General]\r\nLogLevelFilters=Debug;Verbose\r\n"), EConvertError);
  // The failing load had already replaced the set with the Debug it read before Verbose.
  EXPECT_EQ(FLogger.LogLevelFilters(), TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug});
}

TEST_F(IniConfigurationTest, SectionsActInFileOrder) {
  // The first Managed section adds a handler before General fails on Outputs=x, and the section
  // after General is not reached.
  EXPECT_THROW(Load("[Managed.0.TQLXLoggerConsoleOutputHandler]\r\n[General]\r\nOutputs=x\r\n"
                    "[Managed.1.TQLXLoggerConsoleOutputHandler]\r\n"),
               EConvertError);
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 2u);  // the section above General only
}

// ---- Loading handler sections

class IniHandlerSectionsTest : public IniConfigurationTest {
 protected:
  // Registration order is console, named text, unnamed text; the tests below depend on which
  // handler comes first.
  IniHandlerSectionsTest() {
    FNamed.SetName("Main");
    FLogger.RegisterOutputHandler(&FConsole);
    FLogger.RegisterOutputHandler(&FNamed);
    FLogger.RegisterOutputHandler(&FUnnamedText);
  }

  TQLXLoggerConsoleOutputHandler FConsole;
  TQLXLoggerTextOutputHandler FNamed{"named.log"};
  TQLXLoggerTextOutputHandler FUnnamedText{"unnamed.log"};
};

TEST_F(IniHandlerSectionsTest, AnUnmanagedSectionConfiguresTheFirstRegisteredHandlerOfItsName) {
  // The class part only has to name a handler class and the position is not used: the
  // section without a name selects the first unnamed handler, a console handler, which
  // then reads the section of its own class. The file lacks it, so it takes the defaults.
  FConsole.SetActive(false);
  Load(
      "[Unmanaged.7.TQLXLoggerTextOutputHandler]\r\nActive=0\r\nFileName=x.log\r\n"
      "[Unmanaged.0.TQLXLoggerTextOutputHandler.Main]\r\nApplyOutputParameters=0\r\nFileName=main.log\r\n");
  // The unnamed section selected the console handler, which found no section of its own class and
  // took the default Active.
  EXPECT_TRUE(FConsole.Active());
  // The unnamed text handler, registered after the console handler, was left alone.
  EXPECT_TRUE(FUnnamedText.Active());
  EXPECT_EQ(FUnnamedText.FileName(), "unnamed.log");
  EXPECT_FALSE(FNamed.ApplyOutputParameters());
  EXPECT_EQ(FNamed.FileName(), "main.log");
  // Unmanaged sections add no handler: three are registered, and only the logger's own is managed.
  EXPECT_EQ(FLogger.OutputHandlers().size(), 3u);
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(IniHandlerSectionsTest, SectionsThatSelectNoHandlerAreIgnored) {
  TQLXLoggerConsoleOutputHandler dotted;
  dotted.SetName("a.b");
  FLogger.RegisterOutputHandler(&dotted);
  // Naming the other two leaves no unnamed handler registered.
  FConsole.SetName("Console");
  FUnnamedText.SetName("Text");
  const std::string_view sections[] = {
      "Unmanaged.0.TQLXLoggerConsoleOutputHandler.a.b",  // a name holding "." is never matched
      "Unmanaged.0.TQLXLoggerConsoleOutputHandler.Nobody",
      "Unmanaged.0.TQLXLoggerConsoleOutputHandler",  // no unnamed handler is registered now
      "Unmanaged.0.TUnknownHandler.Main",
      "Unmanaged.0.TNotAHandler.Main",
      "Unmanaged.",
      "Managed.0",
      "Managed.0.TUnknownHandler",
      "Managed.0.TNotAHandler",
      "Managed.0.TQLXLoggerTCPOutputHandler",
      "Managed.0.TQLXLoggerBrowserOutputHandler",
      "Managed.0.TQLXLoggerBaseOutputHandler",
      "managed.0.TQLXLoggerConsoleOutputHandler",
      "Other",
  };
  std::string file;
  // Every section asks for Active=0, so any handler a section selected would end up inactive.
  for (std::string_view section : sections) file.append("[").append(section).append("]\r\nActive=0\r\n");
  Load(file);
  // All handlers stay active, so none of the sections selected one.
  for (const TQLXLoggerBaseOutputHandler* handler : FLogger.OutputHandlers()) EXPECT_TRUE(handler->Active());
  // The Managed sections for the TCP, browser and base handler classes added no handler either.
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(IniConfigurationTest, AManagedSectionAddsAHandlerEveryLoad) {
  const std::string logFile = FDir.File("app.log");
  const std::string file =
      "[Managed.3.TQLXLoggerTextOutputHandler]\r\nApplyOutputParameters=0\r\nFileName=" + logFile + "\r\n";
  // Each load adds a handler: after two there are the logger's own console handler and two text
  // handlers.
  Load(file);
  Load(file);
  const auto& managed = FLogger.ManagedOutputHandlers();
  ASSERT_EQ(managed.size(), 3u);
  for (size_t i : {1u, 2u}) {
    const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(managed[i].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->FileName(), logFile);
    EXPECT_FALSE(text->ApplyOutputParameters());
    // A handler made from a section has no name.
    EXPECT_TRUE(text->Name().empty());
  }
  // Both text handlers write to the same file.
  FLogger.Debug("hello");
  const std::string written = ReadFileBytes(logFile);
  const std::string line = written.substr(0, written.find("\r\n") + 2);
  EXPECT_NE(line.find("hello"), std::string::npos);
  // The file holds that line twice and nothing else.
  EXPECT_EQ(written, line + line);  // one line from each handler
}

TEST_F(IniConfigurationTest, ANewManagedHandlerIgnoresTheNamedSection) {
  // The new handler has no name, so it reads the section without the name part.
  Load("[Managed.0.TQLXLoggerTextOutputHandler.Main]\r\nActive=0\r\nFileName=main.log\r\n");
  // The handler is still created from the section's class.
  ASSERT_EQ(FLogger.ManagedOutputHandlers().size(), 2u);
  const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(FLogger.ManagedOutputHandlers()[1].get());
  ASSERT_NE(text, nullptr);
  // The named section was not read: Active keeps its default, and the file name stays empty.
  EXPECT_TRUE(text->Active());
  EXPECT_EQ(text->FileName(), "");
  // Logging with an empty file name throws nothing.
  EXPECT_NO_THROW(FLogger.Debug("dropped"));
}

// ---- The handlers' own operations

TEST_F(IniConfigurationTest, AHandlerSavesAndLoadsItsOwnSection) {
  TQLXLoggerTextOutputHandler saved(FDir.File("a.log"));
  saved.SetActive(false);
  saved.SetApplyOutputParameters(false);
  saved.SetName("N");
  // The section name is the given prefix, the class and the handler's name, joined by dots.
  saved.SaveConfigurationToFile(FFile, "Managed.4");
  EXPECT_EQ(Saved(), "[Managed.4.TQLXLoggerTextOutputHandler.N]\r\nActive=0\r\nApplyOutputParameters=0\r\nFileName=" +
                         FDir.File("a.log") + "\r\n");

  TQLXLoggerTextOutputHandler loaded("other.log");
  loaded.SetName("N");
  loaded.LoadConfigurationFromFile(FFile, "Managed.4");
  EXPECT_FALSE(loaded.Active());
  EXPECT_FALSE(loaded.ApplyOutputParameters());
  EXPECT_EQ(loaded.FileName(), FDir.File("a.log"));
  // StripHtml keeps its own value, since the section does not store it.
  EXPECT_FALSE(loaded.StripHtml());  // not stored in the file

  TQLXLoggerConsoleOutputHandler console;
  console.SetActive(false);
  // No Managed.5 section exists, so the handler takes the defaults and becomes active again.
  console.LoadConfigurationFromFile(FFile, "Managed.5");  // no such section: the defaults
  EXPECT_TRUE(console.Active());
}

}  // namespace
}  // namespace didu
