/*
 * The logger's registry configuration is saved and loaded here against a store file that
 * DIDU_REGISTRY_PATH names, a fresh one in each test's scratch folder. A save writes the logger's
 * eleven values under SOFTWARE\Vendor\App and one subkey per output handler, named as in the INI
 * sections. A load reads the values in order and stops at the first missing number or mistyped
 * value; then it visits the subkeys to add managed handlers and configure registered ones.
 * EditKey, SaveNewLogger and LoadError prepare the key and capture failures. Forked children cover
 * a store the user may not read and saves racing on one key.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Registry.h"
#include "support/ForkedChildren.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

// The absolute path TRegistry opens for the logger's "Vendor\\App"; the logger puts its key under
// SOFTWARE.
constexpr std::string_view kAppKey = "\\SOFTWARE\\Vendor\\App\\";

// The eleven value names in the order a save writes them, the same as the INI file's General keys.
const std::vector<std::string> kLoggerValueNames = {
    "Active",          "ExceptionHandling", "TimeStampOutputMode", "Filters",     "LogLevelFilters", "Outputs",
    "TimeStampFormat", "LogLevelFormat",    "NameFormat",          "ValueFormat", "TypeFormat"};

// Every test works on a store of its own.
class RegistryConfigurationTest : public ::testing::Test {
 protected:
  // Runs AEdit on the key APath of the test's store, created when missing.
  void EditKey(std::string_view APath, const std::function<void(TRegistry&)>& AEdit) {
    TRegistry registry;
    // A failing ASSERT here returns only from EditKey, and the test goes on.
    ASSERT_TRUE(registry.OpenKey(APath, true)) << registry.LastErrorMsg();
    AEdit(registry);
  }
  // A key as a new logger saves it, with its console handler's subkey.
  void SaveNewLogger() { TQLXCustomLogger().SaveConfigurationToRegistry("Vendor\\App"); }
  // Loads into the fixture logger from the key every test uses.
  void Load() { FLogger.LoadConfigurationFromRegistry(nullptr, "Vendor\\App"); }
  // Returns the message of an E thrown by Load, or "no error"; other exception types pass through.
  template <class E>
  std::string LoadError() {
    try {
      Load();
    } catch (const E& error) {
      return error.Message();
    }
    return "no error";
  }

  TScratchDir FDir;
  // Declared after FDir, whose folder it names, so the store path is set for the fixture's
  // lifetime.
  TScopedEnv FStore{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
  TQLXCustomLogger FLogger;
};

// ---- Saving

TEST_F(RegistryConfigurationTest, SavingWritesTheElevenValuesInOrderAndOneSubkeyPerHandler) {
  FLogger.SaveConfigurationToRegistry("Vendor\\App");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kAppKey));
  // The opened path is reported without its leading and trailing backslashes.
  EXPECT_EQ(registry.CurrentPath(), "SOFTWARE\\Vendor\\App");
  EXPECT_EQ(registry.GetValueNames(), kLoggerValueNames);
  // The two switches and the mode are stored as integers, the sets as strings.
  for (std::string_view name : {"Active", "ExceptionHandling", "TimeStampOutputMode"})
    EXPECT_EQ(registry.GetDataType(name), TRegDataType::rdInteger) << name;
  EXPECT_EQ(registry.GetDataType("Filters"), TRegDataType::rdString);
  EXPECT_EQ(registry.ReadString("Filters"), "0;1;2;3");
  EXPECT_EQ(registry.ReadString("LogLevelFilters"), "0;1;2;3;4;5;6;7");
  EXPECT_EQ(registry.ReadString("Outputs"), "0;4;5;6;7");
  EXPECT_EQ(registry.ReadString("TypeFormat"), "[Type: {%s}]");
  // One subkey, for the console handler a new logger starts with.
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Managed.0.TQLXLoggerConsoleOutputHandler"});

  ASSERT_TRUE(registry.OpenKeyReadOnly("Managed.0.TQLXLoggerConsoleOutputHandler"));
  // A console handler's subkey holds just these two values, with no FileName.
  EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"Active", "ApplyOutputParameters"}));
  EXPECT_EQ(registry.GetDataType("ApplyOutputParameters"), TRegDataType::rdInteger);
}

TEST_F(RegistryConfigurationTest, SavingKeepsWhatItDoesNotWrite) {
  // A subkey and a value that the logger does not write, placed before the save.
  EditKey("\\SOFTWARE\\Vendor\\App\\Other", [](TRegistry& ARegistry) { ARegistry.WriteString("Kept", "x"); });
  EditKey(kAppKey, [](TRegistry& ARegistry) { ARegistry.WriteString("Extra", "y"); });
  SaveNewLogger();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kAppKey));
  EXPECT_EQ(registry.ReadString("Extra"), "y");
  // Both survive, and the subkeys are listed in name order.
  EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"Managed.0.TQLXLoggerConsoleOutputHandler", "Other"}));
}

// A store whose header says it was written by a later version of the schema.
void MakeNewerStore(const std::string& APath) {
  // Creating a key makes the store file, so its header exists to edit.
  ASSERT_TRUE(TRegistry(APath).CreateKey("\\SOFTWARE"));
  std::string bytes = test_support::ReadFileBytes(APath);
  // The header field edited below lies within the first 64 bytes.
  ASSERT_GE(bytes.size(), 64u);
  bytes[63] = 99;  // the database header's user version: 4 bytes, big-endian, at offset 60
  WriteFileBytes(APath, bytes);
}

TEST_F(RegistryConfigurationTest, AStoreThatCannotBeWrittenFailsTheSaveNamingTheKeyAndTheReason) {
  // A file where the store's folder should be.
  WriteFileBytes(FDir.File("blocked"), "");
  TScopedEnv blocked("DIDU_REGISTRY_PATH", FDir.File("blocked/registry.sqlite3"));
  try {
    FLogger.SaveConfigurationToRegistry("Vendor\\App");
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    // The message is "Failed to create key", the full key, and then the store's reason.
    EXPECT_EQ(error.Message(), "Failed to create key \\SOFTWARE\\Vendor\\App\\. unable to open database file");
  }
  // Nothing could be created at the blocked path, and a load from a missing store throws nothing.
  EXPECT_NO_THROW(FLogger.LoadConfigurationFromRegistry(nullptr, "Vendor\\App")) << "there is no store to read";

  const std::string newer = FDir.File("newer.sqlite3");
  // This store opens, but its header claims a newer schema.
  MakeNewerStore(newer);
  TScopedEnv future("DIDU_REGISTRY_PATH", newer);
  try {
    FLogger.SaveConfigurationToRegistry("Vendor\\App");
    FAIL() << "no error";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(error.Message(),
              "Failed to create key \\SOFTWARE\\Vendor\\App\\. the store has schema version 99, this library knows 1");
  }
}

TEST_F(RegistryConfigurationTest, AStoreThatCannotBeReadFailsTheLoadWithTheReason) {
  const std::string garbage = FDir.File("garbage.sqlite3");
  // 4096 bytes of one letter, which the store rejects as no database.
  WriteFileBytes(garbage, std::string(4096, 'Z'));
  const std::string newer = FDir.File("newer.sqlite3");
  MakeNewerStore(newer);
  struct {
    std::string Store;
    std::string Reason;
  } const cases[] = {
      {garbage, "file is not a database"},
      {newer, "the store has schema version 99, this library knows 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Store);
    TScopedEnv store("DIDU_REGISTRY_PATH", c.Store);
    // Set before each load, so an unchanged Active shows that nothing was applied.
    FLogger.SetActive(false);
    EXPECT_EQ(LoadError<ERegistryException>(), "Cannot read the registry store " + c.Store + ". " + c.Reason);
    EXPECT_FALSE(FLogger.Active());
    try {
      // The handler's own load takes the full key path and reports the same reason.
      TQLXLoggerConsoleOutputHandler().LoadConfigurationFromRegistry("\\SOFTWARE\\Vendor\\App\\Managed.0");
      ADD_FAILURE() << "no error from the handler's own load";
    } catch (const ERegistryException& error) {
      EXPECT_EQ(error.Message(), "Cannot read the registry store " + c.Store + ". " + c.Reason);
    }
  }

  // A store its user may not read. Root reads anything, so then the load runs as nobody.
  const std::string unreadable = FDir.File("unreadable.sqlite3");
  // The store is created with the key and then made unreadable by chmod 0.
  ASSERT_TRUE(TRegistry(unreadable).CreateKey("\\SOFTWARE\\Vendor\\App"));
  ::chmod(unreadable.c_str(), 0);
  {
    TScopedEnv store("DIDU_REGISTRY_PATH", unreadable);
    // Runs in a forked child, so dropping to nobody leaves the test process as it was. The group
    // is changed first, because a process that has given up root can no longer change it.
    // Returning false marks the child as failed.
    const auto loadFailsWithAReason = [&](int) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
      const std::string prefix = "Cannot read the registry store " + unreadable + ". ";
      const std::string error = LoadError<ERegistryException>();
      // The prefix must be followed by a nonempty reason.
      return error.starts_with(prefix) && error.size() > prefix.size();
    };
    EXPECT_EQ(test_support::RunForkedChildren(1, loadFailsWithAReason), std::vector<int>{0});
  }

  // A store that is there but lacks the key still loads nothing.
  TScopedEnv store("DIDU_REGISTRY_PATH", FDir.File("fine.sqlite3"));
  // A valid store that holds only another key.
  TRegistry().CreateKey("\\SOFTWARE\\Other");
  EXPECT_NO_THROW(Load());
  // Still off from the cases above, since a missing key loads nothing.
  EXPECT_FALSE(FLogger.Active());
}

TEST_F(RegistryConfigurationTest, ASaveIntoKeysSpelledInAnotherCaseIsFoundByTheNextLoad) {
  // Lower-case keys and value names, as another program might have written them.
  EditKey("\\software\\vendor\\app\\managed.0.tqlxloggerconsoleoutputhandler",
          [](TRegistry& ARegistry) { ARegistry.WriteBool("active", true); });
  EditKey("\\software\\vendor\\app", [](TRegistry& ARegistry) { ARegistry.WriteBool("ACTIVE", true); });
  FLogger.SetActive(false);
  FLogger.ManagedOutputHandlers().front()->SetActive(false);
  FLogger.SaveConfigurationToRegistry("Vendor\\App");

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(kAppKey));
  // Only the logger's eleven names are listed: the value written as ACTIVE now carries the
  // spelling Active.
  EXPECT_EQ(registry.GetValueNames(), kLoggerValueNames);
  // Likewise there is a single subkey, spelled the way the logger spells it.
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Managed.0.TQLXLoggerConsoleOutputHandler"});
  ASSERT_TRUE(registry.OpenKeyReadOnly("Managed.0.TQLXLoggerConsoleOutputHandler"));
  EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"Active", "ApplyOutputParameters"}));

  TQLXCustomLogger other;
  // A fresh logger finds both the value and the subkey saved above.
  other.LoadConfigurationFromRegistry(nullptr, "Vendor\\App");
  EXPECT_FALSE(other.Active());
  ASSERT_EQ(other.ManagedOutputHandlers().size(), 2u);
  EXPECT_FALSE(other.ManagedOutputHandlers()[1]->Active());
}

// ---- Loading the logger's values

TEST_F(RegistryConfigurationTest, AMissingNumberStopsTheLoadAfterWhatCameBefore) {
  SaveNewLogger();
  EditKey(kAppKey, [](TRegistry& ARegistry) {
    // With ExceptionHandling gone the load fails on it; TypeFormat is changed so that a read after
    // the failure would show.
    ARegistry.DeleteValue("ExceptionHandling");
    ARegistry.WriteString("TypeFormat", "T");
  });
  FLogger.SetActive(false);
  EXPECT_EQ(LoadError<ERegistryException>(), "Failed to get data for 'ExceptionHandling'");
  // Active comes before ExceptionHandling, so the preset false was overwritten.
  EXPECT_TRUE(FLogger.Active());
  // TypeFormat comes later and was not read.
  EXPECT_EQ(FLogger.OutputFormats()->TypeFormat(), "[Type: {%s}]");
  // No subkey was visited.
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(RegistryConfigurationTest, ValuesOfTheWrongTypeOrContentStopTheLoad) {
  struct TCase {
    std::string_view Name;
    std::function<void(TRegistry&)> Edit;
    std::string Error;
  };
  const TCase cases[] = {
      {"a string where a number belongs",
       [](TRegistry& ARegistry) { ARegistry.WriteString("TimeStampOutputMode", "1"); },
       "Invalid data type for 'TimeStampOutputMode'"},
      {"a number where a string belongs", [](TRegistry& ARegistry) { ARegistry.WriteInteger("Outputs", 1); },
       "Invalid data type for 'Outputs'"},
      {"a number where a format belongs", [](TRegistry& ARegistry) { ARegistry.WriteInteger("NameFormat", 1); },
       "Invalid data type for 'NameFormat'"},
      {"a set element that is no integer", [](TRegistry& ARegistry) { ARegistry.WriteString("Filters", "0;x"); },
       "'x' is not a valid integer value for Integer type"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a key freshly saved by a new logger, with one value changed.
    TRegistry().DeleteKey(kAppKey);
    SaveNewLogger();
    EditKey(kAppKey, c.Edit);
    TQLXCustomLogger logger;
    try {
      logger.LoadConfigurationFromRegistry(nullptr, "Vendor\\App");
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.Error);
    }
    // The failure comes before any subkey is read.
    EXPECT_EQ(logger.ManagedOutputHandlers().size(), 1u);
  }
}

TEST_F(RegistryConfigurationTest, MissingStringsEmptyTheSetsAndTheFormats) {
  // Only the three numbers and one format are written; every other string is missing.
  EditKey(kAppKey, [](TRegistry& ARegistry) {
    ARegistry.WriteBool("Active", false);
    ARegistry.WriteInteger("ExceptionHandling", -5);     // any nonzero number is true
    ARegistry.WriteInteger("TimeStampOutputMode", 257);  // the low eight bits: milliseconds
    ARegistry.WriteString("NameFormat", "N");
  });
  // The registry holds no ProcessIDFormat value, so this survives the load.
  FLogger.OutputFormats()->SetProcessIDFormat("<p>");
  Load();
  EXPECT_FALSE(FLogger.Active());
  EXPECT_TRUE(FLogger.ExceptionHandling());
  EXPECT_EQ(FLogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomMilliseconds);
  // Each missing set string empties its set.
  EXPECT_TRUE(FLogger.Filters().Empty());
  EXPECT_TRUE(FLogger.LogLevelFilters().Empty());
  EXPECT_TRUE(FLogger.Outputs().Empty());
  const TQLXLoggerOutputFormats& formats = *FLogger.OutputFormats();
  EXPECT_EQ(formats.TimeStampFormat(), "");  // even the mode's own format goes
  EXPECT_EQ(formats.NameFormat(), "N");
  // A missing format string empties the format.
  EXPECT_EQ(formats.TypeFormat(), "");
  EXPECT_EQ(formats.ProcessIDFormat(), "<p>");  // not held by the registry
}

// ---- Handler subkeys

TEST_F(RegistryConfigurationTest, AHandlerSubkeyLackingANumberFailsAfterTheHandlerWasMade) {
  SaveNewLogger();
  // A text handler subkey without ApplyOutputParameters, beside the console subkey the save wrote.
  EditKey("\\SOFTWARE\\Vendor\\App\\Managed.0.TQLXLoggerTextOutputHandler", [](TRegistry& ARegistry) {
    ARegistry.WriteBool("Active", false);
    ARegistry.WriteString("FileName", "never.log");
  });
  EXPECT_EQ(LoadError<ERegistryException>(), "Failed to get data for 'ApplyOutputParameters'");
  // Subkeys come in case-insensitive order: the console handler's first, then the text one.
  const auto& managed = FLogger.ManagedOutputHandlers();
  // The text handler was created and added before its subkey failed.
  ASSERT_EQ(managed.size(), 3u);
  const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(managed[2].get());
  ASSERT_NE(text, nullptr);
  // Active was read before the missing value; FileName would have come after it.
  EXPECT_FALSE(text->Active());
  EXPECT_NE(text->FileName(), "never.log");
}

TEST_F(RegistryConfigurationTest, SubkeysThatSelectNoHandlerAreIgnored) {
  // Registered only in FLogger; the saved key comes from another, new logger.
  TQLXLoggerConsoleOutputHandler named;
  named.SetName("Main");
  FLogger.RegisterOutputHandler(&named);
  SaveNewLogger();
  // Every one of these subkeys sets Active=0, so a handler any of them selected would turn
  // inactive.
  for (std::string_view subkey : {"Other", "managed.1.TQLXLoggerConsoleOutputHandler", "Managed.0",
                                  "Managed.0.TUnknownHandler", "Unmanaged.0.TQLXLoggerConsoleOutputHandler.Nobody"})
    EditKey(std::string(kAppKey) + std::string(subkey),
            [](TRegistry& ARegistry) { ARegistry.WriteBool("Active", false); });
  // The named section of a registered handler applies, whatever its position part.
  EditKey("\\SOFTWARE\\Vendor\\App\\Unmanaged.9.TQLXLoggerConsoleOutputHandler.Main", [](TRegistry& ARegistry) {
    ARegistry.WriteBool("Active", false);
    ARegistry.WriteBool("ApplyOutputParameters", false);
  });
  Load();
  // The Unmanaged.9 subkey selected named by its name.
  EXPECT_FALSE(named.Active());
  EXPECT_FALSE(named.ApplyOutputParameters());
  ASSERT_EQ(FLogger.ManagedOutputHandlers().size(), 2u);  // its own and the saved console handler
  // The Managed.0 subkey added an active console handler, and the stray subkeys changed nothing.
  EXPECT_TRUE(FLogger.ManagedOutputHandlers()[1]->Active());
  // named is a local that FLogger outlives.
  FLogger.UnregisterOutputHandler(&named);
}

TEST_F(RegistryConfigurationTest, ARoundTripReproducesEveryStoredSetting) {
  const std::string logFile = FDir.File("app.log");
  TQLXLoggerTextOutputHandler named(FDir.File("named.log"));
  named.SetName("Main");
  named.SetActive(false);
  TQLXLoggerConsoleOutputHandler unnamed;
  unnamed.SetApplyOutputParameters(false);
  FLogger.RegisterOutputHandler(&named);
  FLogger.RegisterOutputHandler(&unnamed);
  // The logger takes ownership of this handler and returns a pointer to it; it is saved as a
  // managed handler.
  auto* managed = FLogger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(logFile));
  managed->SetApplyOutputParameters(false);
  FLogger.SetActive(false);
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicksDelta);
  FLogger.SetFilters({TQLXLoggerFilter::lfPublished});
  FLogger.SetLogLevelFilters({TQLXLoggerLogLevel::Error, TQLXLoggerLogLevel::Custom});
  FLogger.SetOutputs({});
  FLogger.OutputFormats()->SetTimeStampFormat("T={%d}");
  // Quotes, a CRLF and a backslash must come back unchanged.
  FLogger.OutputFormats()->SetValueFormat("V=\"{%s}\"\r\n\\");
  FLogger.SaveConfigurationToRegistry("Vendor\\App");

  TQLXCustomLogger other;
  TQLXLoggerTextOutputHandler otherNamed("other.log");
  otherNamed.SetName("Main");
  // StripHtml, the handler's level filters and the memory usage format are not stored, so the
  // values set here must survive the load.
  otherNamed.SetStripHtml(true);
  otherNamed.SetLogLevelFilters({TQLXLoggerLogLevel::Debug});
  TQLXLoggerConsoleOutputHandler otherUnnamed;
  other.RegisterOutputHandler(&otherNamed);
  other.RegisterOutputHandler(&otherUnnamed);
  other.OutputFormats()->SetMemoryUsageFormat("<m>");
  other.LoadConfigurationFromRegistry(nullptr, "Vendor\\App");

  EXPECT_FALSE(other.Active());
  EXPECT_EQ(other.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomTicksDelta);
  EXPECT_EQ(other.Filters(), FLogger.Filters());
  EXPECT_EQ(other.LogLevelFilters(), FLogger.LogLevelFilters());
  EXPECT_TRUE(other.Outputs().Empty());
  EXPECT_EQ(other.OutputFormats()->TimeStampFormat(), "T={%d}");
  EXPECT_EQ(other.OutputFormats()->ValueFormat(), "V=\"{%s}\"\r\n\\");
  EXPECT_EQ(other.OutputFormats()->MemoryUsageFormat(), "<m>");

  EXPECT_FALSE(otherNamed.Active());
  // The Unmanaged subkey named Main gave otherNamed the saved file name.
  EXPECT_EQ(otherNamed.FileName(), FDir.File("named.log"));
  EXPECT_TRUE(otherNamed.StripHtml());
  EXPECT_EQ(otherNamed.LogLevelFilters(), TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug});
  // The subkey without a name part selected otherUnnamed.
  EXPECT_FALSE(otherUnnamed.ApplyOutputParameters());
  // Its own console handler, then Managed.0 (console) and Managed.1 (text) as saved.
  const auto& handlers = other.ManagedOutputHandlers();
  ASSERT_EQ(handlers.size(), 3u);
  EXPECT_EQ(handlers[1]->ClassName(), "TQLXLoggerConsoleOutputHandler");
  const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(handlers[2].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->FileName(), logFile);
  EXPECT_FALSE(text->ApplyOutputParameters());
  // A handler made from a subkey has no name.
  EXPECT_TRUE(text->Name().empty());
  // The local handlers die before either logger, so they are unregistered first.
  other.UnregisterAllOutputHandlers();
  FLogger.UnregisterAllOutputHandlers();
}

TEST_F(RegistryConfigurationTest, ANewManagedHandlerIgnoresTheNamedSubkey) {
  EditKey("\\SOFTWARE\\Vendor\\App\\Managed.0.TQLXLoggerTextOutputHandler.Main", [](TRegistry& ARegistry) {
    ARegistry.WriteBool("Active", false);
    ARegistry.WriteBool("ApplyOutputParameters", false);
    ARegistry.WriteString("FileName", "main.log");
  });
  // The three numbers are written because a missing number stops the load before any subkey, while
  // missing strings only empty their settings.
  EditKey(kAppKey, [](TRegistry& ARegistry) {
    ARegistry.WriteBool("Active", true);
    ARegistry.WriteBool("ExceptionHandling", false);
    ARegistry.WriteInteger("TimeStampOutputMode", 0);
  });
  Load();
  ASSERT_EQ(FLogger.ManagedOutputHandlers().size(), 2u);
  const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(FLogger.ManagedOutputHandlers()[1].get());
  ASSERT_NE(text, nullptr);
  // The new handler is unnamed, so it looked for the subkey without a name part; none exists, and
  // the named values were not applied.
  EXPECT_TRUE(text->Active());
  EXPECT_NE(text->FileName(), "main.log");
}

TEST_F(RegistryConfigurationTest, ProcessesSavingTheSameKeyAtOnceLeaveAStoreThatLoads) {
  constexpr int kChildren = 3;
  constexpr int kSaves = 5;
  // Each child saves five times under a name format of its own.
  const auto saveRepeatedly = [](int AChild) {
    TQLXCustomLogger logger;
    logger.OutputFormats()->SetNameFormat("child " + std::to_string(AChild));
    for (int i = 0; i < kSaves; ++i) logger.SaveConfigurationToRegistry("Vendor\\App");
    return true;
  };
  // saveHere saves five times through the fixture logger as well.
  const auto saveHere = [this] {
    for (int i = 0; i < kSaves; ++i) FLogger.SaveConfigurationToRegistry("Vendor\\App");
  };
  // Each of the three children's entries must be 0.
  EXPECT_EQ(test_support::RunForkedChildren(kChildren, saveRepeatedly, saveHere), std::vector<int>(kChildren, 0));
  TQLXCustomLogger loaded;
  loaded.LoadConfigurationFromRegistry(nullptr, "Vendor\\App");
  // Every writer kept the default type format, so the loaded value is the same whoever saved last.
  EXPECT_EQ(loaded.OutputFormats()->TypeFormat(), "[Type: {%s}]");
  // Whichever save finished last, the key holds a single managed console subkey beside the
  // loader's own handler.
  EXPECT_EQ(loaded.ManagedOutputHandlers().size(), 2u);
}

}  // namespace
}  // namespace didu
