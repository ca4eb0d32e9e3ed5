// The registry tool as users run it: a separate program working on a store file.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "rtl/Registry.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::RunChild;
using test_support::TChildResult;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

// The tool's path comes from the macro DIDU_REG_TOOL_EXECUTABLE, so every child run in these tests
// starts that one binary.
constexpr const char* kTool = DIDU_REG_TOOL_EXECUTABLE;

// Texts that a line-based format must escape, or that a careless escaper mangles.
const std::vector<std::string> kAwkwardStrings = {
    "a=b",
    "say \"hi\"",
    "C:\\path\\",
    "two\r\nlines\n",
    std::string("nul\0inside", 10),
    "caf\xC3\xA9 \xF0\x9F\x98\x80",
    "not UTF-8: \xFF\xC0\xAF",
    "",
};

// Each test gets a fresh scratch folder holding two store paths. FStore is filled and read, and
// FOther receives imports, so a round trip can be compared text for text.
class RegistryToolTest : public ::testing::Test {
 protected:
  // Puts the tool path and "--store AStore" in front of the arguments and runs the tool as a
  // child; for example {"export"} becomes {kTool, "--store", AStore, "export"}. AArgs is taken by
  // value, so the insert never touches the caller's vector.
  TChildResult Tool(const std::string& AStore, std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), {kTool, "--store", AStore});
    return RunChild(AArgs);
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void; a failed export still hands back its output for the caller's comparison.
  std::string Export(const std::string& AStore) {
    const TChildResult result = Tool(AStore, {"export"});
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return result.Output;
  }
  // A tree with awkward names and values, an empty key and a DWORD of every bit.
  void Fill(const std::string& AStore) {
    // Fills the store in process through the library, so the tool later reads a store that it did
    // not write itself.
    TRegistry registry(AStore);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Vendor\\App", true));
    // Each value name is "s", then the index, then the awkward text itself. This keeps names
    // distinct even for the empty text, and names carry the same hazards as values; index 0 gives
    // the name "s0a=b".
    for (size_t i = 0; i < kAwkwardStrings.size(); ++i) {
      registry.WriteString("s" + std::to_string(i) + kAwkwardStrings[i], kAwkwardStrings[i]);
    }
    // An empty name sets the key's default value, which the text form writes with the "@" that
    // FormatValueLine uses for an empty name.
    registry.WriteString("", "the default value");
    // -1 is stored with all 32 bits set, which the round-trip test expects to see exported as
    // dword:ffffffff.
    registry.WriteInteger("All bits", -1);
    // The key name holds a percent sign, quotes, a "]" and a newline. The list test shows it
    // written as "100%25 \"odd\"]%0akey".
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Vendor\\100% \"odd\"]\nkey", true));
    registry.WriteInteger("Zero", 0);
    // Makes a key with no values and no subkeys, so the export must keep empty keys. It is App's
    // only subkey, which the round-trip test checks.
    ASSERT_TRUE(registry.CreateKey("\\SOFTWARE\\Vendor\\App\\Empty"));
  }

  // Members initialize in declaration order, so FDir must stay above FStore and FOther, whose
  // initializers call FDir.File.
  TScratchDir FDir;
  std::string FStore = FDir.File("a.sqlite3");
  std::string FOther = FDir.File("b.sqlite3");
};

// The second export must match the first byte for byte. The values are then read back through the
// library, so an escaping fault cannot cancel out between the tool's own writer and reader.
TEST_F(RegistryToolTest, ExportThenImportReproducesTheTreeExactly) {
  Fill(FStore);
  const std::string exported = Export(FStore);
  // rfind with position 0 can only match at offset 0, so this requires the header to be the very
  // first line.
  ASSERT_EQ(exported.rfind("DIDUzedido Registry 1\n", 0), 0u) << exported;
  EXPECT_NE(exported.find("\"All bits\"=dword:ffffffff"), std::string::npos) << exported;

  const std::string file = FDir.File("tree.txt");
  WriteFileBytes(file, exported);
  const TChildResult imported = Tool(FOther, {"import", file});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Output;
  EXPECT_EQ(Export(FOther), exported);

  TRegistry registry(FOther);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\Vendor\\App"));
  for (size_t i = 0; i < kAwkwardStrings.size(); ++i)
    EXPECT_EQ(registry.ReadString("s" + std::to_string(i) + kAwkwardStrings[i]), kAwkwardStrings[i]) << i;
  EXPECT_EQ(registry.ReadInteger("All bits"), -1);
  EXPECT_EQ(registry.GetDataType("All bits"), TRegDataType::rdInteger);
  // After OpenKeyReadOnly, GetKeyNames lists App's subkeys, and only the empty key exists there.
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Empty"});
}

TEST_F(RegistryToolTest, ImportReadsStandardInputAndExportsASubtree) {
  Fill(FStore);
  const TChildResult subtree = Tool(FStore, {"export", "HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\App"});
  ASSERT_EQ(subtree.ExitCode, 0) << subtree.Output;
  // The odd key is a sibling of App, so its absence shows that a subtree export stops at the named
  // key.
  EXPECT_EQ(subtree.Output.find("odd"), std::string::npos);
  WriteFileBytes(FDir.File("app.txt"), subtree.Output);

  // sh redirects the file onto the tool's standard input, which "-" names. The paths arrive as $0
  // to $2, so none needs quoting inside the script.
  const TChildResult imported =
      RunChild({"sh", "-c", "\"$0\" --store \"$1\" import - < \"$2\"", kTool, FOther, FDir.File("app.txt")});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Output;
  // Importing App also creates its ancestors, so the full export starts with empty sections for
  // the root, SOFTWARE and Vendor, then continues with the subtree text from its first key line
  // onward.
  EXPECT_EQ(Export(FOther),
            "DIDUzedido Registry 1\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\SOFTWARE]\n\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor]\n" +
                subtree.Output.substr(subtree.Output.find("\n[")));
}

TEST_F(RegistryToolTest, MalformedImportIsRefusedAndChangesNothing) {
  Fill(FStore);
  const std::string before = Export(FStore);
  const std::string file = FDir.File("bad.txt");
  WriteFileBytes(file,
                 "DIDUzedido Registry 1\n"
                 "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\App]\n"
                 "\"s0a=b\"=\"changed\"\n"
                 "[HKEY_CURRENT_USER\\SOFTWARE\\New]\n"
                 "\"Broken\"=\"no end\n"
                 "\"Later\"=dword:1\n");
  const TChildResult result = Tool(FStore, {"import", file});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Output.find(file + ", line 5: missing closing"), std::string::npos) << result.Output;
  EXPECT_EQ(Export(FStore), before);
}

TEST_F(RegistryToolTest, ListAndDelete) {
  Fill(FStore);
  // Subkeys print one per line with a trailing backslash. In names, "%" is written as %25 and a
  // newline as %0a.
  const TChildResult listed = Tool(FStore, {"list", "\\SOFTWARE\\Vendor\\"});
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Output, "100%25 \"odd\"]%0akey\\\nApp\\\n");
  // Command-line paths use the same escaped form and work with or without a leading or trailing
  // backslash.
  const TChildResult values = Tool(FStore, {"list", "SOFTWARE\\Vendor\\100%25 \"odd\"]%0akey"});
  EXPECT_EQ(values.Output, "\"Zero\"=dword:00000000\n");

  // Deleting App also removes its subkey Empty but leaves the parent Vendor, as the checks below
  // show.
  EXPECT_EQ(Tool(FStore, {"delete", "SOFTWARE\\Vendor\\App"}).ExitCode, 0);
  TRegistry registry(FStore);
  EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\Vendor\\App\\Empty"));
  EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\Vendor\\App"));
  EXPECT_TRUE(registry.KeyExists("\\SOFTWARE\\Vendor"));
  // A second delete finds no key, so it exits 1 and names the full path under HKEY_CURRENT_USER.
  const TChildResult again = Tool(FStore, {"delete", "SOFTWARE\\Vendor\\App"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Output.find("cannot delete key HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\App"), std::string::npos)
      << again.Output;
}

// In the table below, 0 means success, 1 means a failure on the store or a file, and 2 means a bad
// command line.
TEST_F(RegistryToolTest, ExitCodes) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    std::string_view Output;
  };
  const TCase cases[] = {
      {{"--help"}, 0, "Usage: diduzedido-reg"},
      {{"list"}, 0, ""},  // an empty store reads as an empty root
      {{}, 2, "no command"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"--verbose", "list"}, 2, "unknown option"},
      {{"list", "a", "b"}, 2, "too many arguments"},
      {{"import"}, 2, "needs an argument"},
      {{"delete", "\\"}, 2, "below the root"},
      {{"export", "100%"}, 2, "bad key"},
      {{"list", "SOFTWARE\\Missing"}, 1, "cannot open key HKEY_CURRENT_USER\\SOFTWARE\\Missing"},
      {{"import", "/nonexistent/file"}, 1, "cannot open /nonexistent/file"},
  };
  // A case passes when the exit code matches and the expected text appears anywhere in the output.
  // SCOPED_TRACE adds the arguments to any failure.
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    const TChildResult result = Tool(FStore, c.Args);
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Output;
    EXPECT_NE(result.Output.find(c.Output), std::string::npos) << result.Output;
  }
  // "--store" given after the command with nothing following it is a usage error, exit code 2.
  const TChildResult missingPath = RunChild({kTool, "list", "--store"});
  EXPECT_EQ(missingPath.ExitCode, 2) << missingPath.Output;
}

TEST_F(RegistryToolTest, TheStoreComesFromTheEnvironmentUnlessNamed) {
  Fill(FStore);
  // Without --store, the child takes the store path from DIDU_REGISTRY_PATH in its environment.
  const TChildResult fromEnvironment = RunChild({kTool, "list", "SOFTWARE"}, {"DIDU_REGISTRY_PATH=" + FStore});
  EXPECT_EQ(fromEnvironment.Output, "Vendor\\\n");
  // "--store=" wins over the variable. FOther is empty, so SOFTWARE is missing there and list
  // exits 1.
  const TChildResult named =
      RunChild({kTool, "--store=" + FOther, "list", "SOFTWARE"}, {"DIDU_REGISTRY_PATH=" + FStore});
  EXPECT_EQ(named.ExitCode, 1) << named.Output;
}

// Values of a type the text cannot carry: everything else is exported, the rest named.
TEST_F(RegistryToolTest, ExportNamesWhatItCannotCarry) {
  Fill(FStore);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(FStore.c_str(), &db), SQLITE_OK);
  // Writes a REG_BINARY value straight into the table through SQLite. The SELECT copies key_id
  // from the row whose name_fold is 'ZERO', which puts the blob in the same key as "Zero".
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO reg_value SELECT key_id, 'Blob', 'BLOB', 3, x'00ff' FROM reg_value "
                         "WHERE name_fold = 'ZERO'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  const TChildResult result = Tool(FStore, {"export"});
  // Export still writes every other value but exits 1 and names each value it skipped, together
  // with its key and type.
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Output.find("\"Zero\"=dword:00000000"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("not exported: HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\100%25 \"odd\"]%0akey value "
                               "\"Blob\" of type REG_BINARY"),
            std::string::npos)
      << result.Output;
  // list shows such a value by its name and type instead of failing.
  EXPECT_NE(Tool(FStore, {"list", "SOFTWARE\\Vendor\\100%25 \"odd\"]%0akey"}).Output.find("\"Blob\" (REG_BINARY"),
            std::string::npos);
}

}  // namespace
}  // namespace didu
