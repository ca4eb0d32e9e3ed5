/*
 * Tests TIniFile against real files in a scratch folder. Reads follow profile-API rules: names are
 * trimmed and matched without case, matching quotes are stripped, the first duplicate wins, and
 * values stop at 2047 UTF-16 units. Writes change only the affected lines, turn every line end
 * into CR LF, refuse bad names and values before touching the file, and keep permissions and
 * symbolic links. The later tests fork processes to check the folder lock that each write takes,
 * giving up when another process holds it, and the removal of temporaries left by processes that
 * have ended.
 */
#include "rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/IniFileFixture.h"
#include "support/ForkedChildren.h"

namespace didu {
namespace {

using test_support::IniFileTest;
using test_support::WriteFileBytes;
using Strings = std::vector<std::string>;
using namespace std::string_literals;

// --- Reading ---------------------------------------------------------------------------

struct TReadCase {
  // This label also becomes the case's test name.
  const char* Name;
  // The whole file content is written before the read.
  const char* Text;
  // The section name is passed to ReadString exactly as given, with its case and blanks.
  const char* Section;
  const char* Key;
  const char* Expected;  // nullptr: the key is not found
};

// Each parameter gets a fresh file through Given.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<TReadCase> {};

// A missing key yields the "<default>" marker, so the nullptr cases check "absent" rather than
// "empty".
TEST_P(IniReadTest, FindsValuesAsTheProfileApiDoes) {
  const TReadCase& c = GetParam();
  const std::string value = Given(c.Text).ReadString(c.Section, c.Key, "<default>");
  EXPECT_EQ(value, c.Expected != nullptr ? c.Expected : "<default>");
}

// Among the rows, a value keeps everything after the first equals sign, and quotes are removed
// only when the first and last characters are the same kind. A lookup stops at the first section
// of a name, so y in the later [a] is unseen.
const TReadCase kReadCases[] = {
    {"plain", "[General]\r\nActive=1\r\n", "General", "Active", "1"},
    {"names ignore case", "[General]\nActive=1\n", "gENERAL", "ACTIVE", "1"},
    {"lookup names are trimmed", "[General]\nActive=1\n", " General ", " Active\t", "1"},
    {"blanks around names and values", "  [ General ]  \n  Active  =  on and off \t\n", "General", "Active",
     "on and off"},
    {"LF, CR LF and a missing last line end", "[A]\nx=1\r\ny=2", "A", "y", "2"},
    {"byte-order mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "1"},
    {"value split at the first equals sign", "[A]\nx==a=b\n", "A", "x", "=a=b"},
    {"matching double quotes removed", "[A]\nx=\"  padded  \"\n", "A", "x", "  padded  "},
    {"matching single quotes removed", "[A]\nx='q'\n", "A", "x", "q"},
    {"unmatched quotes kept", "[A]\nx=\"q'\n", "A", "x", "\"q'"},
    {"lone quote kept", "[A]\nx=\"\n", "A", "x", "\""},
    {"empty value", "[A]\nx=\n", "A", "x", ""},
    {"comment lines are not keys", "[A]\n;x=1\nx=2\n", "A", "x", "2"},
    {"a comment is found by nobody", "[A]\n;x=1\n", "A", ";x", nullptr},
    {"line without equals sign ignored", "[A]\nx\n", "A", "x", nullptr},
    {"first of duplicate keys", "[A]\nx=1\nX=2\n", "A", "x", "1"},
    {"first of duplicate sections", "[A]\nx=1\n[a]\nx=2\ny=3\n", "A", "y", nullptr},
    {"keys before any section belong to none", "x=1\n[A]\n", "A", "x", nullptr},
    {"section name runs to the last bracket", "[A] b]\nx=1\n", "A] b", "x", "1"},
    {"unicode names ignore case", "[Журнал]\nÄnderung=1\n", "ЖУРНАЛ", "äNDERUNG", "1"},
    {"missing section", "[A]\nx=1\n", "B", "x", nullptr},
    {"empty section name never matches", "[]\nx=1\n", "", "x", nullptr},
};

// Characters other than letters and digits become underscores, because gtest test names allow only
// those; for example, "names ignore case" becomes names_ignore_case.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases), [](const auto& AInfo) {
  std::string name;
  // The cast keeps isalnum defined for bytes above 0x7F.
  for (const char* p = AInfo.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// The file mixes same-named sections in different case, a comment, a blank line, a commented key
// and a section with an empty name. The listings keep the file's spelling and order but skip the
// empty-named section and the commented key.
TEST_F(IniFileTest, ListsSectionsAndKeysAsWrittenInFileOrder) {
  TIniFile& ini = Given(
      "; header comment\n[general]\nb=1\n[General]\na=2\n[Managed.0.TQLXLoggerTextOutputHandler]\n"
      "Active = 1\nFileName=\" x \"\n;Comment=1\n\n[]\nhidden=1\n");
  EXPECT_EQ(ini.ReadSections(), (Strings{"general", "General", "Managed.0.TQLXLoggerTextOutputHandler"}));
  EXPECT_EQ(ini.ReadSection("managed.0.tqlxloggertextoutputhandler"), (Strings{"Active", "FileName"}));
  // Pairs come back trimmed around the equals sign, with matching quotes removed, so the quoted
  // FileName keeps its inner blanks.
  EXPECT_EQ(ini.ReadSectionValues("Managed.0.TQLXLoggerTextOutputHandler"), (Strings{"Active=1", "FileName= x "}));
  EXPECT_EQ(ini.ReadSection("GENERAL"), Strings{"b"});  // the first section of the name
  EXPECT_TRUE(ini.SectionExists("GENERAL"));
  EXPECT_FALSE(ini.SectionExists("Other"));
  EXPECT_TRUE(ini.ValueExists("general", "B"));
  EXPECT_FALSE(ini.ValueExists("general", "a"));
  // A section with no keys still exists.
  EXPECT_TRUE(Given("[Empty]\n").SectionExists("empty"));
}

// An absent file reads as an empty document, and reading it creates nothing.
TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  TIniFile ini(FScratch.File("absent.ini"));
  EXPECT_EQ(ini.ReadString("General", "Active", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_TRUE(ini.ReadSection("General").empty());
  EXPECT_FALSE(ini.SectionExists("General"));
  EXPECT_FALSE(std::filesystem::exists(ini.FileName()));
}

// A directory at the path cannot be read as a file, so reads and writes both throw instead of
// treating it as empty.
TEST_F(IniFileTest, FileThatCannotBeReadIsAnErrorNotAnEmptyFile) {
  std::filesystem::create_directory(FPath);
  TIniFile ini(FPath);
  EXPECT_THROW(ini.ReadSections(), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "x", "1"), EIniFileException);
}

// The limit counts UTF-16 units, not bytes or code points. 3000 ASCII letters keep 2047. The
// smiley would need units 2047 and 2048, so all of it is dropped. The digits stop after 2046 zeros
// and the 1.
TEST_F(IniFileTest, ValuesAreReadUpTo2047Utf16Units) {
  const std::string longValue(3000, 'v');
  const std::string smileyAtTheEdge = std::string(2046, 'a') + "\xF0\x9F\x98\x80";  // U+1F600 = 2 units
  TIniFile& ini =
      Given("[A]\nlong=" + longValue + "\nedge=" + smileyAtTheEdge + "\nnumber=" + std::string(2046, '0') + "12\n");
  EXPECT_EQ(ini.ReadString("A", "long", ""), std::string(2047, 'v'));
  EXPECT_EQ(ini.ReadString("A", "edge", ""), std::string(2046, 'a'));  // the pair is not split
  EXPECT_EQ(ini.ReadSectionValues("A")[0], "long=" + std::string(2047, 'v'));
  EXPECT_EQ(ini.ReadInteger("A", "number", -1), 1);  // the "2" lies beyond the limit

  std::string multiByte;
  for (int i = 0; i < 2100; ++i) multiByte += "\xC3\xA4";  // "ä": two bytes, one unit
  ini.WriteString("A", "umlauts", multiByte);
  // 2100 two-byte letters are 2100 units, so a read returns 2047 letters, which is 4094 bytes. The
  // limit applies only to reading.
  EXPECT_EQ(ini.ReadString("A", "umlauts", ""), multiByte.substr(0, 2 * 2047));
  EXPECT_NE(Text().find(multiByte), std::string::npos) << "written whole";
}

// ReadInteger takes a signed decimal, or hex after 0x, 0X or $, once the quotes are removed.
// Anything else returns the default, including 2147483648, one past INT32_MAX. ReadBool goes
// through the same syntax, so any nonzero integer is true.
TEST_F(IniFileTest, IntegersAndBooleansFollowTheIntegerSyntaxWithTheDefaultForAnythingElse) {
  TIniFile& ini = Given(
      "[A]\ndec=42\nneg=-17\nhex=0x1F\nHEX=0X1f\ndollar=$ff\nbare0x=0x\ntrailing=12a\nword=true\n"
      "big=2147483648\nmin=-2147483648\nquoted=\"7\"\nblank=\ntwo=2\nzero=0\n");
  struct {
    const char* Key;
    int32_t Expected;
  } const cases[] = {{"dec", 42},    {"neg", -17},     {"hex", 31},    {"HEX", 31}, {"dollar", 255},
                     {"bare0x", -1}, {"trailing", -1}, {"word", -1},   {"big", -1}, {"min", INT32_MIN},
                     {"quoted", 7},  {"blank", -1},    {"missing", -1}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("A", c.Key, -1), c.Expected) << c.Key;

  EXPECT_TRUE(ini.ReadBool("A", "word", true));  // not an integer: the default
  EXPECT_FALSE(ini.ReadBool("A", "word", false));
  EXPECT_TRUE(ini.ReadBool("A", "two", false));
  EXPECT_FALSE(ini.ReadBool("A", "zero", true));

  // Booleans are written as 1 and 0, and integers in plain decimal, INT32_MIN included.
  ini.WriteBool("B", "on", true);
  ini.WriteBool("B", "off", false);
  ini.WriteInteger("B", "n", INT32_MIN);
  EXPECT_EQ(ini.ReadSectionValues("B"), (Strings{"on=1", "off=0", "n=-2147483648"}));
}

// --- Writing ---------------------------------------------------------------------------

TEST_F(IniFileTest, WritesChangeOneLineAndKeepEverythingElse) {
  // The file has a byte-order mark, a leading comment, an indented comment and a blank line after
  // [General]'s keys, a junk line without an equals sign, and an empty last section. All of them
  // survive, but every line end becomes CR LF and the changed line loses the blanks around its
  // equals sign.
  TIniFile& ini = Given(
      "\xEF\xBB\xBF; written by hand\n[General]\nActive = 1\n  ; about handlers\n\n[Other]\nkeep=me\n"
      "junk line\n[Last]\n");
  ini.WriteString("general", "ACTIVE", "0");     // existing key: spelling of the file kept
  ini.WriteString("General", "Outputs", "0;4");  // new key: below the section's last key
  ini.WriteString("Last", "x", "1");             // empty section
  ini.WriteString("New", "y", "2");              // new section at the end
  // Outputs lands straight after Active, above the indented comment and the blank line, because a
  // new key follows the section's last key rather than its last line.
  EXPECT_EQ(Text(),
            "\xEF\xBB\xBF; written by hand\r\n[General]\r\nActive=0\r\nOutputs=0;4\r\n  ; about handlers\r\n\r\n"
            "[Other]\r\nkeep=me\r\njunk line\r\n[Last]\r\nx=1\r\n[New]\r\ny=2\r\n");
}

// Writing to an absent file creates it, but its folder must already exist.
TEST_F(IniFileTest, CreatesTheFileButNotItsFolder) {
  TIniFile ini(FPath);
  ini.WriteString("General", "Active", "1");
  EXPECT_EQ(Text(), "[General]\r\nActive=1\r\n");

  const std::string nested = FScratch.File("no/such/folder/x.ini");
  TIniFile unwritable(nested);
  try {
    unwritable.WriteString("A", "x", "1");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    // The message gives the path exactly as passed to the constructor.
    EXPECT_EQ(e.Message(), "Unable to write to " + nested);
  }
  // No part of the missing folder chain is left behind.
  EXPECT_FALSE(std::filesystem::exists(FScratch.File("no")));
}

// The values collide with the reading rules: blanks that reading trims, quotes that it strips,
// text that looks like a section or a comment, a control byte and an embedded NUL. Each must read
// back exactly through a fresh object.
TEST_F(IniFileTest, EveryValueReadsBackExactly) {
  const std::string values[] = {
      "",     "plain", "  leading", "trailing\t",      " both ",          "\"quoted\"", "'single'", "\"",
      "'a\"", "\"\"",  "a=b;c",     "[not a section]", "; not a comment", "\x1A",       "ä ö ü",    "nul\0inside"s};
  TIniFile ini(FPath);
  for (size_t i = 0; i < std::size(values); ++i) ini.WriteString("Values", "k" + std::to_string(i), values[i]);
  TIniFile fresh(FPath);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(fresh.ReadString("Values", "k" + std::to_string(i), "<missing>"), values[i]) << i;
  // Leading blanks make the writer quote the value, while the plain value is written bare.
  EXPECT_NE(Text().find("k2=\"  leading\"\r\n"), std::string::npos);
  EXPECT_NE(Text().find("k1=plain\r\n"), std::string::npos);
}

// Each refused call is checked against the unchanged text: line breaks in a value or section name,
// an equals sign in a key, a key starting with [ or ;, a blank key, and an empty section name.
TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldBreakTheFile) {
  TIniFile& ini = Given("[A]\nx=1\n");
  const std::string before = Text();
  EXPECT_THROW(ini.WriteString("A", "x", "line\r\nbreak"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "x", "cr\ronly"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "a=b", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "[x", "1]"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", ";x", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("A", "  ", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("", "x", "1"), EIniFileException);
  EXPECT_THROW(ini.WriteString("Sec\ntion", "x", "1"), EIniFileException);
  EXPECT_EQ(Text(), before);
}

// DeleteKey on "a"/"X" removes both x=1 and X=3 from the first section [A]. EraseSection then
// removes [A] with y=2, and [a] with z=5 and the comment inside it.
TEST_F(IniFileTest, DeletesEveryLineOfAKeyAndEverySectionOfAName) {
  TIniFile& ini = Given("[A]\nx=1\ny=2\nX=3\n[B]\nx=4\n[a]\nz=5\n; tail\n[C]\n");
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_EQ(ini.ReadString("B", "x", ""), "4");
  ini.EraseSection("A");
  EXPECT_EQ(Text(), "[B]\r\nx=4\r\n[C]\r\n");

  // Nothing to delete: the file is not touched, a missing file not created.
  const auto stamp = std::filesystem::last_write_time(FPath);
  ini.DeleteKey("B", "nothing");
  ini.EraseSection("Nothing");
  // An unchanged modification time shows that no rewrite took place.
  EXPECT_EQ(std::filesystem::last_write_time(FPath), stamp);
  // For a file that does not exist, the deletes must not create it.
  TIniFile absent(FScratch.File("absent.ini"));
  absent.DeleteKey("A", "x");
  absent.EraseSection("A");
  EXPECT_FALSE(std::filesystem::exists(absent.FileName()));
}

// Only the file is made read-only, while the folder stays as before, and the write is refused with
// the old text kept.
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
  TIniFile& ini = Given("[A]\nx=1\n");
  ::chmod(FPath.c_str(), 0444);
  EXPECT_THROW(ini.WriteString("A", "x", "2"), EIniFileException);
  EXPECT_EQ(Text(), "[A]\nx=1\n");
}

// Writing through the link changes the target. The link stays a link, the target keeps mode 0640,
// and afterwards the folder holds only the file and the link.
TEST_F(IniFileTest, RewriteKeepsPermissionsAndSymbolicLinksAndLeavesNoTemporaryFile) {
  WriteFileBytes(FPath, "[A]\nx=1\n");
  ::chmod(FPath.c_str(), 0640);
  const std::string link = FScratch.File("link.ini");
  std::filesystem::create_symlink("config.ini", link);
  TIniFile(link).WriteString("A", "x", "2");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Text(), "[A]\r\nx=2\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(FPath.c_str(), &status), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FScratch.File(""))) ++entries;
  EXPECT_EQ(entries, 2u) << "only the file and the link";
}

// Each read reflects the file as it is at that moment: after another object's write, after an
// in-place rewrite by another program, and after removal.
TEST_F(IniFileTest, SeesChangesMadeByOthers) {
  TIniFile& reader = Given("[A]\nx=1\n");
  EXPECT_EQ(reader.ReadString("A", "x", ""), "1");
  TIniFile(FPath).WriteString("A", "x", "2");
  EXPECT_EQ(reader.ReadString("A", "x", ""), "2");
  WriteFileBytes(FPath, "[A]\nx=three\n");  // rewritten in place by another program
  EXPECT_EQ(reader.ReadString("A", "x", ""), "three");
  std::filesystem::remove(FPath);
  EXPECT_EQ(reader.ReadString("A", "x", "gone"), "gone");
}

// Four processes each write 25 keys into their own section of one file, one rewrite per call. If
// two rewrites overlapped without the lock, one could replace the file with text that lacks the
// other's key.
TEST_F(IniFileTest, ConcurrentWritersInSeveralProcessesLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kKeysEach = 25;
  const auto writeKeys = [this](int AProcess) {
    TIniFile ini(FPath);
    for (int k = 0; k < kKeysEach; ++k) ini.WriteInteger("P" + std::to_string(AProcess), "K" + std::to_string(k), k);
    return true;
  };
  // Each of the four children must report a result of 0.
  EXPECT_EQ(test_support::RunForkedChildren(kProcesses, writeKeys), std::vector<int>(kProcesses, 0));
  TIniFile ini(FPath);
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(ini.ReadSection("P" + std::to_string(p)).size(), static_cast<size_t>(kKeysEach)) << p;
}

// With exact names, a write respells the matched header and key line as given. Only the first
// [general] is touched, and a new key takes the spelling of the write.
TEST_F(IniFileTest, ExactNamesGiveTheSectionAndTheKeyTheSpellingOfTheWrite) {
  TIniFile& ini = Given("[general]\nactive=1\nOther=1\n[GENERAL]\nactive=2\n");
  ini.SetExactNames(true);
  ini.WriteString("General", "Active", "1");  // same value, other spelling: still rewritten
  ini.WriteString("General", "OTHER", "2");
  ini.WriteString("General", "New", "3");
  EXPECT_EQ(Text(), "[General]\r\nActive=1\r\nOTHER=2\r\nNew=3\r\n[GENERAL]\r\nactive=2\r\n")
      << "only the first section of the name is the one written";

  const auto stamp = std::filesystem::last_write_time(FPath);
  // Now both the spelling and the value match, so no rewrite takes place.
  ini.WriteString("General", "Active", "1");
  EXPECT_EQ(std::filesystem::last_write_time(FPath), stamp) << "nothing to change, nothing written";
}

// A process other than this one holding the lock that writers of the folder take.
class TFolderLockHolder {
 public:
  // The child opens the folder, takes an exclusive flock, and reports L or F through the ready
  // pipe. It then blocks on the release pipe and exits, dropping the lock, only when the parent
  // closes its write end.
  explicit TFolderLockHolder(const std::string& AFolder) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(FRelease) != 0) throw std::runtime_error("pipe failed");
    FPid = ::fork();
    if (FPid == 0) {
      ::close(ready[0]);
      ::close(FRelease[1]);
      const int folder = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY);
      const char status = folder >= 0 && ::flock(folder, LOCK_EX) == 0 ? 'L' : 'F';
      char ignored;
      // The read returns 0 only once every write end is closed. The child closed its own copy, so
      // only the parent's Release ends the wait.
      if (::write(ready[1], &status, 1) == 1)
        while (::read(FRelease[0], &ignored, 1) > 0) {
        }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(FRelease[0]);
    char status = 0;
    // A read that gets no byte, for example when the child died, counts as not locked.
    FLocked = ::read(ready[0], &status, 1) == 1 && status == 'L';
    ::close(ready[0]);
  }
  ~TFolderLockHolder() { Release(); }
  TFolderLockHolder(const TFolderLockHolder&) = delete;
  TFolderLockHolder& operator=(const TFolderLockHolder&) = delete;

  bool Locked() const { return FLocked; }
  // Closing the write end wakes the child, and waitpid makes sure the lock is gone before the next
  // write. Setting FPid to -1 turns later calls, including the one from the destructor, into
  // no-ops.
  void Release() {
    if (FPid <= 0) return;
    ::close(FRelease[1]);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
  // The two ends of the release pipe, read end first.
  int FRelease[2] = {-1, -1};
  bool FLocked = false;
};

// A write that cannot get the folder lock throws the usual message and leaves the file untouched.
// Once the lock is released, the same object writes normally.
TEST_F(IniFileTest, AWriteGivesUpOnAFolderLockThatAnotherProcessKeeps) {
  TIniFile& ini = Given("[A]\nx=1\n");
  TFolderLockHolder holder(FScratch.Path().string());
  ASSERT_TRUE(holder.Locked());
  try {
    ini.WriteString("A", "x", "2");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + FPath);
  }
  EXPECT_EQ(Text(), "[A]\nx=1\n");
  holder.Release();
  ini.WriteString("A", "x", "2");
  EXPECT_EQ(Text(), "[A]\r\nx=2\r\n");
}

// A process ID that no process has: that of a child that has ended and been reaped.
pid_t GonePid() {
  // The reaped child's ID stays free only until the system hands it out again.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The next write removes temporaries named .config.ini.<pid>.<n>.tmp whose pid belongs to no
// process.
TEST_F(IniFileTest, AWriteRemovesTheTemporariesOfWritersThatAreGone) {
  const std::string gone = std::to_string(GonePid());
  // A live writer of another process: this one's parent.
  const std::string live = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  const std::string left[] = {".config.ini." + gone + ".0.tmp", ".config.ini." + gone + ".17.tmp"};
  // Each kept name breaks one condition: the pid of the live parent, this process's own pid,
  // another file's name, no counter, a non-numeric pid part, or no leading dot.
  const std::string kept[] = {".config.ini." + live + ".0.tmp",  ".config.ini." + own + ".99.tmp",
                              ".other.ini." + gone + ".0.tmp",   ".config.ini." + gone + ".tmp",
                              ".config.ini.x" + gone + ".0.tmp", "config.ini." + gone + ".0.tmp"};
  for (const std::string& name : left) WriteFileBytes(FScratch.File(name), "half a save");
  for (const std::string& name : kept) WriteFileBytes(FScratch.File(name), "not stale");

  // The write itself must also leave no temporary of its own behind.
  TIniFile(FPath).WriteString("A", "x", "1");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FScratch.Path()))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("config.ini");
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace didu
