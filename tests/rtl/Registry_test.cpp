/*
 * Exercises TRegistry, a tree of keys holding named string and integer values kept in a database
 * file, and TRegistryUpdateScope, which gathers one thread's writes into a single transaction.
 * Each fixture test gets a fresh scratch directory and a TRegistry aimed at a store file there
 * that does not exist yet. Further TRegistry objects on the same path act as separate readers and
 * writers, while threads and forked child processes check what other connections see and whether
 * concurrent writers all succeed. The tests cover typed round trips, case-insensitive names,
 * relative and absolute paths, error messages, deletion, unusable stores, commit and rollback, the
 * default store path and the root key.
 */
#include "rtl/Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>

#include "support/ForkedChildren.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;
using Strings = std::vector<std::string>;

// FScratch is declared before FRegistry, so it is built first and already exists when FRegistry's
// initializer calls StorePath().
class RegistryTest : public ::testing::Test {
 protected:
  std::string StorePath() const { return FScratch.File("store/registry.sqlite3"); }

  TScratchDir FScratch;
  TRegistry FRegistry{StorePath()};
};

// Runs the action and returns the message of the ERegistryException it throws, or a marker text
// when nothing is thrown; other exception types pass through to the test.
template <typename TAction>
std::string RegistryErrorOf(TAction&& AAction) {
  try {
    AAction();
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return "<no exception>";
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  // The trailing backslash is accepted; the key is opened below without it and found all the same.
  ASSERT_TRUE(FRegistry.OpenKey("\\SOFTWARE\\zezederovod\\diduzedido\\Project1.exe\\", true));
  FRegistry.WriteString("Filters", "0;1;2;3");
  // Empty data still stores a string value; an empty name writes the key's default value, which is
  // read back under the name "".
  FRegistry.WriteString("Empty", std::string_view());
  FRegistry.WriteString(std::string_view(), "default value");
  // Quotes, semicolons, query-like text, a newline and non-ASCII bytes must all come back byte for
  // byte.
  FRegistry.WriteString("Tricky", "it's \"quoted\"; DROP TABLE reg_key; --\n\xC3\xA4");
  FRegistry.WriteInteger("Min", INT32_MIN);
  FRegistry.WriteInteger("Max", INT32_MAX);
  FRegistry.WriteBool("Active", true);
  FRegistry.WriteBool("ExceptionHandling", false);

  // A second object on the same path sees every write at once, with no flush or close in between.
  TRegistry other(StorePath());
  ASSERT_TRUE(other.OpenKeyReadOnly("\\SOFTWARE\\zezederovod\\diduzedido\\Project1.exe"));
  EXPECT_EQ(other.ReadString("Filters"), "0;1;2;3");
  EXPECT_EQ(other.GetDataType("Empty"), TRegDataType::rdString);
  EXPECT_EQ(other.ReadString(""), "default value");
  EXPECT_EQ(other.ReadString("Tricky"), "it's \"quoted\"; DROP TABLE reg_key; --\n\xC3\xA4");
  EXPECT_EQ(other.ReadInteger("Min"), INT32_MIN);
  EXPECT_EQ(other.ReadInteger("Max"), INT32_MAX);
  EXPECT_TRUE(other.ReadBool("Active"));
  EXPECT_FALSE(other.ReadBool("ExceptionHandling"));
  EXPECT_EQ(other.GetDataType("Filters"), TRegDataType::rdString);
  // Booleans are stored as integers.
  EXPECT_EQ(other.GetDataType("Active"), TRegDataType::rdInteger);
  EXPECT_EQ(other.GetDataType("Missing"), TRegDataType::rdUnknown);
  // Names are listed in the order they were first written, the empty default name included.
  EXPECT_EQ(other.GetValueNames(),
            (Strings{"Filters", "Empty", "", "Tricky", "Min", "Max", "Active", "ExceptionHandling"}));

  FRegistry.WriteInteger("Filters", 7);  // a value may change its type
  EXPECT_EQ(other.GetDataType("Filters"), TRegDataType::rdInteger);
  EXPECT_EQ(other.GetValueNames().front(), "Filters") << "rewriting keeps the value's place";
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Software\\Vendor\\App", true));
  // CurrentPath drops the leading backslash.
  EXPECT_EQ(FRegistry.CurrentPath(), "Software\\Vendor\\App");
  FRegistry.WriteInteger("Active", 1);
  // The same name in other case overwrites the value: the first spelling stays and lookups ignore
  // case.
  FRegistry.WriteInteger("ACTIVE", 0);
  EXPECT_EQ(FRegistry.GetValueNames(), Strings{"Active"});
  EXPECT_EQ(FRegistry.ReadInteger("active"), 0);

  // Another spelling of the same path lands on the existing key, which keeps its first spelling.
  ASSERT_TRUE(FRegistry.OpenKey("\\SOFTWARE\\VENDOR\\app", true));
  EXPECT_EQ(FRegistry.CurrentPath(), "Software\\Vendor\\App") << "no second key was made";
  ASSERT_TRUE(FRegistry.OpenKey("\\software", false));
  EXPECT_EQ(FRegistry.GetKeyNames(), Strings{"Vendor"});
  // Case is ignored for non-Latin letters too: the upper-case name is found under its lower-case
  // spelling.
  ASSERT_TRUE(FRegistry.CreateKey("\\Software\\ЖУРНАЛ"));
  EXPECT_TRUE(FRegistry.KeyExists("\\software\\журнал"));
}

TEST_F(RegistryTest, ExactNamesRespellTheKeyOpenedForWritingAndTheValuesWritten) {
  ASSERT_TRUE(FRegistry.OpenKey("\\software\\vendor\\app\\managed.0.x", true));
  FRegistry.WriteInteger("active", 0);
  FRegistry.WriteString("fileName", "a");

  TRegistry exact(StorePath());
  // With exact names, opening for writing respells only the last element of the path, writing a
  // value respells that value, and reads still ignore case.
  exact.SetExactNames(true);
  ASSERT_TRUE(exact.OpenKey("\\SOFTWARE\\Vendor\\App\\Managed.0.X", true));
  EXPECT_EQ(exact.CurrentPath(), "software\\vendor\\app\\Managed.0.X") << "only the key opened is respelled";
  exact.WriteInteger("Active", 1);
  exact.WriteString("FileName", "a");
  EXPECT_EQ(exact.GetValueNames(), (Strings{"Active", "FileName"}));
  EXPECT_EQ(exact.ReadInteger("active"), 1);
  ASSERT_TRUE(exact.OpenKey("\\SOFTWARE\\Vendor", false));  // opening without creating changes nothing
  // CreateKey respells an existing key to the given case, while the software key above it keeps
  // its spelling.
  ASSERT_TRUE(exact.CreateKey("\\Software\\VENDOR"));
  ASSERT_TRUE(exact.OpenKey("\\", false));
  EXPECT_EQ(exact.GetKeyNames(), Strings{"software"});
  ASSERT_TRUE(exact.OpenKey("\\software", false));
  EXPECT_EQ(exact.GetKeyNames(), Strings{"VENDOR"});
}

TEST_F(RegistryTest, SubkeysAreListedInCaseInsensitiveOrder) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", true));
  for (const char* name : {"b", "Managed.1.X", "A", "managed.0.Y", "Unmanaged.0.Z", "c", "B2"})
    ASSERT_TRUE(FRegistry.CreateKey(name));
  // Sorted ignoring case: b follows A, B2 follows b, and managed.0.Y comes before Managed.1.X
  // because 0 sorts before 1.
  EXPECT_EQ(FRegistry.GetKeyNames(), (Strings{"A", "b", "B2", "c", "managed.0.Y", "Managed.1.X", "Unmanaged.0.Z"}));
  EXPECT_TRUE(FRegistry.HasSubKeys());
  // A name without a leading backslash opens a child of the open key.
  ASSERT_TRUE(FRegistry.OpenKey("A", false));
  EXPECT_FALSE(FRegistry.HasSubKeys());
}

TEST_F(RegistryTest, PathsAreRelativeToTheOpenKeyUnlessTheyStartAtTheRoot) {
  ASSERT_TRUE(FRegistry.OpenKey("\\SOFTWARE\\Vendor\\App\\", true));
  // Relative to the open key, so the new key goes below SOFTWARE\Vendor\App.
  ASSERT_TRUE(FRegistry.OpenKey("Managed.0.TQLXLoggerTextOutputHandler", true));
  EXPECT_EQ(FRegistry.CurrentPath(), "SOFTWARE\\Vendor\\App\\Managed.0.TQLXLoggerTextOutputHandler");
  EXPECT_TRUE(FRegistry.KeyExists("\\SOFTWARE\\Vendor\\App\\Managed.0.TQLXLoggerTextOutputHandler"));
  EXPECT_FALSE(FRegistry.KeyExists("SOFTWARE"));  // relative: below the open key
  EXPECT_TRUE(FRegistry.KeyExists("\\SOFTWARE"));

  // A failed open leaves the open key as it was.
  EXPECT_FALSE(FRegistry.OpenKey("\\SOFTWARE\\Missing", false));
  EXPECT_FALSE(FRegistry.LastErrorMsg().empty());
  EXPECT_EQ(FRegistry.CurrentPath(), "SOFTWARE\\Vendor\\App\\Managed.0.TQLXLoggerTextOutputHandler");
  EXPECT_FALSE(FRegistry.OpenKey("\\SOFTWARE\\\\Vendor", true)) << "an empty key name";
  // The doubled backslash gives an empty key name: OpenKey answers false, while CreateKey throws.
  EXPECT_THROW(FRegistry.CreateKey("a\\\\b"), ERegistryException);

  // With no key open, CurrentPath is empty and relative paths resolve from the root.
  FRegistry.CloseKey();
  EXPECT_EQ(FRegistry.CurrentPath(), "");
  EXPECT_TRUE(FRegistry.KeyExists("SOFTWARE\\Vendor")) << "relative to the root when no key is open";
  ASSERT_TRUE(FRegistry.OpenKey("\\", false));
  EXPECT_EQ(FRegistry.GetKeyNames(), Strings{"SOFTWARE"});
}

TEST_F(RegistryTest, ReadErrorsNameTheValue) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", true));
  FRegistry.WriteString("Text", "x");
  FRegistry.WriteInteger("Number", 1);

  // A missing value and a value of the wrong type give different messages, each quoting the
  // value's name.
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.ReadInteger("ExceptionHandling"); }),
            "Failed to get data for 'ExceptionHandling'");
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.ReadBool("Active"); }), "Failed to get data for 'Active'");
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.ReadInteger("Text"); }), "Invalid data type for 'Text'");
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.ReadString("Number"); }), "Invalid data type for 'Number'");
  EXPECT_EQ(FRegistry.ReadString("TypeFormat"), "") << "a missing string reads as empty";
}

TEST_F(RegistryTest, WritesFailWithoutAWritableOpenKey) {
  // No key is open yet, so there is nowhere to write.
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.WriteString("Name", "x"); }), "Failed to set data for 'Name'");
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", true));
  // Reopening the same key read-only removes write access: writes throw and DeleteValue answers
  // false.
  ASSERT_TRUE(FRegistry.OpenKeyReadOnly("\\Logger"));
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.WriteBool("Active", true); }), "Failed to set data for 'Active'");
  EXPECT_FALSE(FRegistry.DeleteValue("Active"));
  EXPECT_FALSE(FRegistry.OpenKey("Child", true)) << "no key is created below a read-only key";
  // CreateKey throws where OpenKey only answers false.
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.CreateKey("Child"); }), "Failed to create key Child");
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeSubtree) {
  // Every missing key along the path is created.
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger\\Managed.0.A\\Deep\\Deeper", true));
  FRegistry.WriteString("v", "1");
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", false));
  FRegistry.WriteString("kept", "1");

  // The name matches regardless of case; the whole subtree goes, and the values of the key it was
  // under stay.
  EXPECT_TRUE(FRegistry.DeleteKey("MANAGED.0.A"));
  EXPECT_FALSE(FRegistry.KeyExists("\\Logger\\Managed.0.A\\Deep"));
  EXPECT_EQ(FRegistry.ReadString("kept"), "1");
  EXPECT_FALSE(FRegistry.DeleteKey("Managed.0.A"));
  // The root itself cannot be deleted.
  EXPECT_FALSE(FRegistry.DeleteKey("\\"));
  ASSERT_TRUE(FRegistry.OpenKey("\\", false));
  EXPECT_EQ(FRegistry.GetKeyNames(), Strings{"Logger"});

  // Re-created, the key starts empty: no value of the old tree comes back.
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger\\Managed.0.A\\Deep\\Deeper", true));
  EXPECT_TRUE(FRegistry.GetValueNames().empty());
}

TEST_F(RegistryTest, ValueOperationsOnADeletedOpenKeyFail) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", true));
  TRegistry other(StorePath());
  // FRegistry still has the deleted key open; writes then throw with the cause in the message, and
  // ValueExists and OpenKey answer false.
  ASSERT_TRUE(other.DeleteKey("\\Logger"));
  EXPECT_EQ(RegistryErrorOf([&] { FRegistry.WriteString("x", "1"); }),
            "Failed to set data for 'x'. The open key has been deleted");
  EXPECT_FALSE(FRegistry.ValueExists("x"));
  EXPECT_FALSE(FRegistry.OpenKey("Child", true));
}

TEST_F(RegistryTest, ValueExistsAndDeleteValue) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Logger", true));
  FRegistry.WriteString("Name", "x");
  // Value names ignore case for existence checks and deletion; deleting an absent value answers
  // false.
  EXPECT_TRUE(FRegistry.ValueExists("NAME"));
  EXPECT_TRUE(FRegistry.DeleteValue("name"));
  EXPECT_FALSE(FRegistry.ValueExists("Name"));
  EXPECT_FALSE(FRegistry.DeleteValue("Name"));
}

TEST_F(RegistryTest, ReadingNeverCreatesTheStore) {
  // Reads on a store that does not exist report nothing found, the root can still be opened
  // read-only, and no file or folder is created.
  EXPECT_FALSE(FRegistry.KeyExists("\\SOFTWARE"));
  EXPECT_FALSE(FRegistry.OpenKey("\\SOFTWARE\\Vendor", false));
  EXPECT_FALSE(FRegistry.DeleteKey("\\SOFTWARE"));
  ASSERT_TRUE(FRegistry.OpenKeyReadOnly("\\"));
  EXPECT_TRUE(FRegistry.GetKeyNames().empty());
  EXPECT_EQ(FRegistry.ReadString("x"), "");
  EXPECT_FALSE(std::filesystem::exists(FScratch.File("store")));

  ASSERT_TRUE(FRegistry.OpenKey("\\SOFTWARE", true));  // the first write creates the folder too
  EXPECT_TRUE(std::filesystem::exists(StorePath()));
}

TEST_F(RegistryTest, StoresThatCannotBeUsedAnswerFalseWithAReason) {
  // A file of 4096 repeated bytes is not a valid database: OpenKey fails with a message, and
  // KeyExists answers false instead of throwing.
  WriteFileBytes(FScratch.File("garbage.sqlite3"), std::string(4096, '\x5A'));
  TRegistry garbage(FScratch.File("garbage.sqlite3"));
  EXPECT_FALSE(garbage.OpenKey("\\SOFTWARE", true));
  EXPECT_FALSE(garbage.LastErrorMsg().empty());
  EXPECT_FALSE(garbage.KeyExists("\\SOFTWARE"));

  WriteFileBytes(FScratch.File("file"), "");
  // The store's folder would have to be made below a regular file; the message must mention the
  // file.
  TRegistry underAFile(FScratch.File("file/registry.sqlite3"));
  EXPECT_FALSE(underAFile.OpenKey("\\SOFTWARE", true));
  EXPECT_NE(underAFile.LastErrorMsg().find("file"), std::string::npos) << underAFile.LastErrorMsg();

  // A store written by a later version of the schema is left alone.
  const std::string newer = FScratch.File("newer.sqlite3");
  // Creates a valid store so its header can be altered.
  ASSERT_TRUE(TRegistry(newer).CreateKey("\\SOFTWARE"));
  std::string bytes = test_support::ReadFileBytes(newer);
  ASSERT_GE(bytes.size(), 64u);
  bytes[63] = 99;  // the database header's user version: 4 bytes, big-endian, at offset 60
  WriteFileBytes(newer, bytes);
  TRegistry future(newer);
  // A schema version above the one the code knows is refused, and the message quotes the version
  // found.
  EXPECT_FALSE(future.OpenKey("\\SOFTWARE", true));
  EXPECT_NE(future.LastErrorMsg().find("99"), std::string::npos) << future.LastErrorMsg();
}

TEST_F(RegistryTest, OpeningForLoadingTellsAMissingKeyFromAStoreThatCannotBeRead) {
  // OpenKeyReadOnlyOrRaise answers false for a missing store or key, but throws when a store
  // exists and cannot be read, with the store's path and the database's error text in the message.
  EXPECT_FALSE(FRegistry.OpenKeyReadOnlyOrRaise("\\SOFTWARE")) << "no store yet";
  ASSERT_TRUE(FRegistry.CreateKey("\\SOFTWARE"));
  EXPECT_TRUE(FRegistry.OpenKeyReadOnlyOrRaise("\\SOFTWARE"));
  EXPECT_FALSE(FRegistry.OpenKeyReadOnlyOrRaise("\\SOFTWARE\\Missing"));

  const std::string garbage = FScratch.File("garbage.sqlite3");
  WriteFileBytes(garbage, std::string(4096, '\x5A'));
  EXPECT_EQ(RegistryErrorOf([&] { TRegistry(garbage).OpenKeyReadOnlyOrRaise("\\SOFTWARE"); }),
            "Cannot read the registry store " + garbage + ". file is not a database");
  // CreateKey's message has the same form as other key creation failures, with the database's
  // error text added.
  EXPECT_EQ(RegistryErrorOf([&] { TRegistry(garbage).CreateKey("\\SOFTWARE"); }),
            "Failed to create key \\SOFTWARE. file is not a database");
}

// --- Update scopes ---------------------------------------------------------------------

// Whether a connection of another thread, outside any scope, sees the value.
bool SeenFromAnotherThread(const std::string& AStore, const std::string& AKey, const std::string& AValue) {
  // The thread builds its own TRegistry and so its own connection; join returns only after seen is
  // set, which keeps the capture by reference valid.
  bool seen = false;
  std::thread([&] {
    TRegistry other(AStore);
    seen = other.OpenKeyReadOnly(AKey) && other.ValueExists(AValue);
  }).join();
  return seen;
}

TEST_F(RegistryTest, UpdateScopeMakesEveryWriteOfTheThreadOneTransaction) {
  ASSERT_TRUE(FRegistry.OpenKey("\\Scoped", true));
  FRegistry.WriteInteger("Old", 1);
  // From here, this thread's writes to this store belong to one transaction until Commit.
  TRegistryUpdateScope scope(StorePath());
  // Another object, even under another spelling of the store's path, joins the transaction
  // instead of waiting for its write lock.
  TRegistry other(FScratch.File("store/../store/registry.sqlite3"));
  ASSERT_TRUE(other.OpenKey("\\Scoped\\Child", true)) << other.LastErrorMsg();
  other.WriteString("New", "x");
  FRegistry.WriteInteger("Old", 2);
  {
    // A nested scope's Commit publishes nothing; its writes stay in the outer transaction.
    TRegistryUpdateScope nested(StorePath());
    FRegistry.WriteInteger("Nested", 3);
    nested.Commit();
  }
  EXPECT_EQ(FRegistry.ReadInteger("Old"), 2) << "the scope reads its own writes";
  EXPECT_EQ(FRegistry.GetKeyNames(), Strings{"Child"});
  // Neither the nested write nor the other object's write is visible outside until the outer
  // Commit.
  EXPECT_FALSE(SeenFromAnotherThread(StorePath(), "\\Scoped", "Nested"));
  EXPECT_FALSE(SeenFromAnotherThread(StorePath(), "\\Scoped\\Child", "New"));

  scope.Commit();
  EXPECT_TRUE(SeenFromAnotherThread(StorePath(), "\\Scoped", "Nested"));
  EXPECT_TRUE(SeenFromAnotherThread(StorePath(), "\\Scoped\\Child", "New"));
  FRegistry.WriteInteger("After", 4);  // the scope is closed: committed at once
  EXPECT_TRUE(SeenFromAnotherThread(StorePath(), "\\Scoped", "After"));
}

TEST_F(RegistryTest, UpdateScopeClosedWithoutCommitRollsEverythingBack) {
  ASSERT_TRUE(FRegistry.CreateKey("\\Doomed"));
  ASSERT_TRUE(FRegistry.OpenKey("\\Kept", true));
  FRegistry.WriteInteger("Value", 1);
  {
    // Leaving the block without Commit undoes the changed value, the added value, the created
    // subkey and the deleted key alike.
    TRegistryUpdateScope scope(StorePath());
    FRegistry.WriteInteger("Value", 2);
    FRegistry.WriteString("Added", "x");
    ASSERT_TRUE(FRegistry.CreateKey("\\Kept\\Sub"));
    ASSERT_TRUE(FRegistry.DeleteKey("\\Doomed"));
  }
  EXPECT_EQ(FRegistry.ReadInteger("Value"), 1);
  EXPECT_FALSE(FRegistry.ValueExists("Added"));
  // Sub was rolled back, so Kept is again without subkeys.
  EXPECT_FALSE(FRegistry.HasSubKeys());
  EXPECT_TRUE(FRegistry.KeyExists("\\Doomed"));
}

// A failing step must undo its own part only: rolling back the whole transaction would
// lose the writes before it, and the scope would commit just the writes after it.
TEST_F(RegistryTest, AStepThatFailsInsideAScopeUndoesOnlyItself) {
  TRegistryUpdateScope scope(StorePath());
  ASSERT_TRUE(FRegistry.OpenKey("\\A", true));
  FRegistry.WriteInteger("Before", 1);
  // Each of these failing calls must leave Before in the transaction; the final list shows that
  // both Before and After were committed.
  EXPECT_FALSE(FRegistry.OpenKey("\\Missing\\Key", false));
  EXPECT_FALSE(FRegistry.OpenKeyReadOnly("\\Missing"));
  EXPECT_FALSE(FRegistry.DeleteKey("\\"));
  EXPECT_FALSE(FRegistry.OpenKey("\\Bad\\\\Path", true));
  FRegistry.WriteInteger("After", 2);
  scope.Commit();
  TRegistry fresh(StorePath());
  ASSERT_TRUE(fresh.OpenKeyReadOnly("\\A"));
  EXPECT_EQ(fresh.GetValueNames(), (Strings{"Before", "After"}));
}

TEST_F(RegistryTest, ScopedWritersInSeveralProcessesAllSucceed) {
  constexpr int kProcesses = 4;
  constexpr int kScopes = 10;
  // Each child runs ten scopes; in each, a registry object made inside the scope creates a key and
  // writes two values, and false means OpenKey failed.
  const auto writeScopes = [this](int AProcess) {
    for (int round = 0; round < kScopes; ++round) {
      TRegistryUpdateScope scope(StorePath());
      TRegistry registry(StorePath());
      if (!registry.OpenKey("\\Shared\\P" + std::to_string(AProcess) + "\\R" + std::to_string(round), true))
        return false;
      registry.WriteInteger("First", round);
      registry.WriteInteger("Second", round);
      scope.Commit();
    }
    return true;
  };
  EXPECT_EQ(test_support::RunForkedChildren(kProcesses, writeScopes), std::vector<int>(kProcesses, 0));
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_TRUE(FRegistry.OpenKeyReadOnly("\\Shared\\P" + std::to_string(p)));
    // Ten scopes give ten R keys per process; only the last one's values are checked.
    EXPECT_EQ(FRegistry.GetKeyNames().size(), static_cast<size_t>(kScopes));
    ASSERT_TRUE(FRegistry.OpenKeyReadOnly("R" + std::to_string(kScopes - 1)));
    EXPECT_EQ(FRegistry.GetValueNames(), (Strings{"First", "Second"}));
  }
}

TEST(RegistryStorePath, EnvironmentOverridesTheDefault) {
  {
    // A non-empty DIDU_REGISTRY_PATH is used as it is, also by a TRegistry made without a path.
    TScopedEnv store("DIDU_REGISTRY_PATH", "/tmp/x/y.sqlite3");
    EXPECT_EQ(TRegistry::DefaultStorePath(), "/tmp/x/y.sqlite3");
    EXPECT_EQ(TRegistry().StorePath(), "/tmp/x/y.sqlite3");
  }
  // An empty override falls back to XDG_CONFIG_HOME, and with that unset, to HOME followed by
  // .config.
  TScopedEnv noStore("DIDU_REGISTRY_PATH", "");
  TScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
  EXPECT_EQ(TRegistry::DefaultStorePath(), "/somewhere/config/diduzedido/registry.sqlite3");
  TScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  TScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(TRegistry::DefaultStorePath(), "/home/someone/.config/diduzedido/registry.sqlite3");
}

TEST(RegistryRoot, OnlyTheCurrentUserRootExists) {
  // Construction needs no store file.
  TRegistry registry("/nonexistent/registry.sqlite3");
  EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
  EXPECT_NO_THROW(registry.SetRootKey(HKEY_CURRENT_USER));
  // Any root other than HKEY_CURRENT_USER throws.
  EXPECT_THROW(registry.SetRootKey(0x80000002u), ERegistryException);
}

TEST_F(RegistryTest, ProcessesWritingAtOnceAllSucceed) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 40;
  // Four children each write 40 keys of their own and keep rewriting one shared value under
  // Shared, so their writes meet on the same key.
  const auto writeRounds = [this](int AProcess) {
    TRegistry registry(StorePath());
    bool opened = true;
    for (int round = 0; round < kRounds; ++round) {
      // The &= keeps the loop running after a failed open while still reporting the failure at the
      // end.
      opened &= registry.OpenKey("\\Shared\\P" + std::to_string(AProcess) + "\\R" + std::to_string(round), true);
      registry.WriteInteger("Round", round);
      opened &= registry.OpenKey("\\Shared", true);
      registry.WriteInteger("Last", AProcess);  // everybody writes the same value
    }
    return opened;
  };
  EXPECT_EQ(test_support::RunForkedChildren(kProcesses, writeRounds), std::vector<int>(kProcesses, 0));
  ASSERT_TRUE(FRegistry.OpenKeyReadOnly("\\Shared"));
  // Four processes give four P keys, each holding 40 round keys.
  EXPECT_EQ(FRegistry.GetKeyNames().size(), static_cast<size_t>(kProcesses));
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_TRUE(FRegistry.OpenKeyReadOnly("\\Shared\\P" + std::to_string(p)));
    EXPECT_EQ(FRegistry.GetKeyNames().size(), static_cast<size_t>(kRounds));
    ASSERT_TRUE(FRegistry.OpenKeyReadOnly("R" + std::to_string(kRounds - 1)));
    EXPECT_EQ(FRegistry.ReadInteger("Round"), kRounds - 1);
  }
}

}  // namespace
}  // namespace didu
