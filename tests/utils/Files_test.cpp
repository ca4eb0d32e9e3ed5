/*
 * Tests the file helpers of TQLXLoggerUtils in a scratch folder. AppendStream must create or
 * extend a file with exactly the stream's bytes and follow symbolic links. It must fail at once
 * against a lock held elsewhere, report failed or short writes, and respect the umask. Locks held
 * by other processes come from TChildLockHolder, and the short write is forced in a forked child.
 * ReplaceTextInFile is checked across BOM encodings and across files without a BOM, and
 * AddBackslash is checked from a table.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Utf16.h"
#include "support/ChildLockHolder.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TChildLockHolder;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

class AppendStreamTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  // Declared after FDir because its initializer calls FDir.File.
  std::string FName = FDir.File("out.log");
};

TEST_F(AppendStreamTest, CreatesAMissingFileWithExactlyTheStreamsBytes) {
  // The stream holds the text in ANSI form, so the file must get the stream's own bytes, with no
  // conversion to UTF-8.
  TStringStream entry("line \xE2\x82\xAC\r\n", TEncoding::ANSI);
  entry.Seek(0, TSeekOrigin::soEnd);  // the position does not matter
  TQLXLoggerUtils::AppendStream(FName, entry);
  EXPECT_EQ(ReadFileBytes(FName), "line \x80\r\n");
}

TEST_F(AppendStreamTest, AddsAfterTheLastByteOfAnExistingFile) {
  WriteFileBytes(FName, "first\r\n");
  TStringStream entry("second\r\n");
  TQLXLoggerUtils::AppendStream(FName, entry);
  // Appending the same stream twice writes it twice, so the second call also starts from the
  // stream's beginning and not from where the first left it.
  TQLXLoggerUtils::AppendStream(FName, entry);
  EXPECT_EQ(ReadFileBytes(FName), "first\r\nsecond\r\nsecond\r\n");
}

TEST_F(AppendStreamTest, AnEmptyStreamCreatesAnEmptyFileAndOtherwiseChangesNothing) {
  TStringStream empty;
  TQLXLoggerUtils::AppendStream(FName, empty);
  ASSERT_TRUE(std::filesystem::exists(FName));
  EXPECT_EQ(std::filesystem::file_size(FName), 0u);
  WriteFileBytes(FName, "kept");
  TQLXLoggerUtils::AppendStream(FName, empty);
  EXPECT_EQ(ReadFileBytes(FName), "kept");
}

// Appending through the link creates the missing target and writes there, and the link stays a
// link instead of being replaced by a regular file.
TEST_F(AppendStreamTest, FollowsSymbolicLinksAlsoToAMissingTarget) {
  const std::string target = FDir.File("target.log");
  const std::string link = FDir.File("link.log");
  std::filesystem::create_symlink(target, link);
  TStringStream entry("a");
  TQLXLoggerUtils::AppendStream(link, entry);
  TQLXLoggerUtils::AppendStream(link, entry);
  EXPECT_EQ(ReadFileBytes(target), "aa");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(AppendStreamTest, AMissingFolderIsACreateErrorWithTheFullPath) {
  const std::string name = FDir.File("missing/out.log");
  TStringStream entry("x");
  try {
    TQLXLoggerUtils::AppendStream(name, entry);
    FAIL();
  } catch (const EFCreateError& e) {
    // The message quotes the full path and adds the system text for ENOENT.
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". " + SysErrorMessage(ENOENT));
  }
}

TEST_F(AppendStreamTest, AFileHeldExclusivelyElsewhereFailsAtOnceAndIsNotTouched) {
  WriteFileBytes(FName, "theirs");
  TStringStream entry("mine");
  // EWOULDBLOCK in the expected text shows that the lock is tried once and not waited for.
  const std::string expected = "Cannot open file \"" + FName + "\". " + SysErrorMessage(EWOULDBLOCK);
  {
    TChildLockHolder other(FName, /*AExclusive=*/true);
    try {
      TQLXLoggerUtils::AppendStream(FName, entry);
      FAIL();
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
  {
    // A stream in this process that denies writes blocks appending just as the other process's
    // lock does.
    TFileStream denyWrite(FName, fm::fmOpenRead | fm::fmShareDenyWrite);
    EXPECT_THROW(TQLXLoggerUtils::AppendStream(FName, entry), EFOpenError);
  }
  EXPECT_EQ(ReadFileBytes(FName), "theirs");
}

// Another process's shared lock and a deny-none reader in this process must both let the append
// through.
TEST_F(AppendStreamTest, SharedHoldersDoNotStopAppending) {
  WriteFileBytes(FName, "a");
  TChildLockHolder other(FName, /*AExclusive=*/false);
  TFileStream reader(FName, fm::fmOpenRead | fm::fmShareDenyNone);
  TStringStream entry("b");
  TQLXLoggerUtils::AppendStream(FName, entry);
  EXPECT_EQ(ReadFileBytes(FName), "ab");
}

TEST(AppendStream, AFailedWriteIsAnErrorNamingTheFileAndTheReason) {
  TStringStream entry("x");
  try {
    // /dev/full refuses every write with ENOSPC, which must surface as EWriteError naming the
    // file.
    TQLXLoggerUtils::AppendStream("/dev/full", entry);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error \"/dev/full\". " + SysErrorMessage(ENOSPC));
  }
}

// A new file is made as a plain create would make it, whoever wins the race to it.
TEST_F(AppendStreamTest, ANewFileGetsThePermissionsThatTheUmaskAllows) {
  // Each mask is set just around the call and restored before the next check. The new file gets
  // 0666 without the masked bits: 027 gives 0640.
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    const mode_t previous = ::umask(mask);
    const std::string name = FDir.File("mask" + std::to_string(mask) + ".log");
    TStringStream entry("x");
    TQLXLoggerUtils::AppendStream(name, entry);
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << name;
  }
}

// The file-size limit makes the kernel write only part of the entry and then refuse the
// rest: the call must report that instead of returning as if all was written, and the
// part written must not stay for the next entry to continue.
TEST_F(AppendStreamTest, AShortWriteIsNeverReportedAsSuccessNorLeftBehind) {
  // The file has 8 bytes and the limit is 10, so only 2 of the 6 new bytes can be written.
  WriteFileBytes(FName, "12345678");
  // The size limit and the ignored signal must apply only to the child. The child reports through
  // its exit code and leaves with _exit, which skips atexit handlers and stdio flushing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TStringStream entry("abcdef");
    try {
      TQLXLoggerUtils::AppendStream(FName, entry);
    } catch (const EWriteError&) {
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: wrong error";
  // The file must be back to its 8 bytes, so the 2 bytes the kernel took were removed again.
  EXPECT_EQ(ReadFileBytes(FName), "12345678");
}

TEST(AddBackslash, EndsAFolderNameWithOneSeparator) {
  struct TCase {
    std::string_view Value, Expected;
  };
  // A "/" is added unless the name is empty or already ends with "/" or "\".
  const TCase cases[] = {{"", ""}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"C:\\dir\\", "C:\\dir\\"}, {"a b", "a b/"}};
  for (const TCase& c : cases) EXPECT_EQ(TQLXLoggerUtils::AddBackslash(c.Value), c.Expected) << c.Value;
}

// ---- ReplaceTextInFile ----

struct TEncodedFile {
  // Used in test names through PrintTo and the naming lambda.
  const char* Name;
  // Bytes placed before the encoded text and expected to stay in front after the replacement.
  std::string Bom;
  // Turns UTF-16 text into the file's bytes in this encoding.
  std::string (*Encode)(std::u16string_view);
};

// Keeps test listings readable: ctest shows the name instead of the parameter's bytes.
void PrintTo(const TEncodedFile& AFile, std::ostream* AStream) { *AStream << AFile.Name; }

// Writes each UTF-16 unit as two bytes in the chosen order: 0x0041 gives 41 00 little-endian and
// 00 41 big-endian. Units are copied one by one, so an unpaired surrogate passes through
// unchanged.
std::string Utf16Bytes(std::u16string_view AText, bool ABigEndian) {
  std::string bytes;
  for (const char16_t unit : AText) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += ABigEndian ? high : low;
    bytes += ABigEndian ? low : high;
  }
  return bytes;
}

std::string EncodeUtf8(std::u16string_view AText) { return FromUtf16(AText); }
std::string EncodeLE(std::u16string_view AText) { return Utf16Bytes(AText, false); }
std::string EncodeBE(std::u16string_view AText) { return Utf16Bytes(AText, true); }

class ReplaceTextInFileEncodings : public ::testing::TestWithParam<TEncodedFile> {
 protected:
  TScratchDir FDir;
  std::string FName = FDir.File("text.txt");
};

// Matching is case-sensitive, so "FOO" stays, and all three line-break kinds are kept. The UTF-8
// replacement must come out in the file's own encoding behind the same BOM.
TEST_P(ReplaceTextInFileEncodings, ReplacesEveryOccurrenceAndKeepsBomEncodingAndLineBreaks) {
  const TEncodedFile& f = GetParam();
  WriteFileBytes(FName, f.Bom + f.Encode(u"Gr\u00FC\u00DFe foo\r\nFOO foo\nend\rfoo"));
  TQLXLoggerUtils::ReplaceTextInFile(FName, "foo", "b\xC3\xA4r\xE2\x82\xAC");  // "bär€"
  EXPECT_EQ(ReadFileBytes(FName),
            f.Bom + f.Encode(u"Gr\u00FC\u00DFe b\u00E4r\u20AC\r\nFOO b\u00E4r\u20AC\nend\rb\u00E4r\u20AC"));
}

// Search text may span a CRLF, since line breaks are matched as plain characters.
TEST_P(ReplaceTextInFileEncodings, MatchesAcrossLineBreaks) {
  const TEncodedFile& f = GetParam();
  WriteFileBytes(FName, f.Bom + f.Encode(u"a\r\nb\r\n"));
  TQLXLoggerUtils::ReplaceTextInFile(FName, "a\r\nb", "c");
  EXPECT_EQ(ReadFileBytes(FName), f.Bom + f.Encode(u"c\r\n"));
}

// The last argument names each instance by Name, so test names end in Utf8, Utf16LE or Utf16BE.
INSTANTIATE_TEST_SUITE_P(Boms, ReplaceTextInFileEncodings,
                         ::testing::Values(TEncodedFile{"Utf8", "\xEF\xBB\xBF", EncodeUtf8},
                                           TEncodedFile{"Utf16LE", "\xFF\xFE", EncodeLE},
                                           TEncodedFile{"Utf16BE", "\xFE\xFF", EncodeBE}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

class ReplaceTextInFileTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  std::string FName = FDir.File("text.txt");
};

TEST_F(ReplaceTextInFileTest, AFileWithoutBomIsTheCodePageAndLosesNoByte) {
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  WriteFileBytes(FName, allBytes + "|foo|" + allBytes);
  TQLXLoggerUtils::ReplaceTextInFile(FName, "foo", "\xC3\xA9\xE4\xB8\xAD");  // "é" and a CJK character
  // Without a BOM, all 256 byte values must come back unchanged. Of the replacement, the first
  // character becomes one byte and the CJK character, which the code page cannot hold, becomes
  // "?".
  EXPECT_EQ(ReadFileBytes(FName), allBytes + "|\xE9?|" + allBytes);
}

TEST_F(ReplaceTextInFileTest, UnpairedSurrogatesAndAnOddLastByteOfUtf16Survive) {
  const std::string bom = "\xFF\xFE";
  // The unpaired surrogate 0xD800 and a lone last byte after the UTF-16 text must both come back
  // untouched.
  WriteFileBytes(FName, bom + EncodeLE(u"x\xD800x") + "\x07");
  TQLXLoggerUtils::ReplaceTextInFile(FName, "x", "yy");
  EXPECT_EQ(ReadFileBytes(FName), bom + EncodeLE(u"yy\xD800yy") + "\x07");
}

TEST_F(ReplaceTextInFileTest, AnEmptySearchTextChangesNothing) {
  WriteFileBytes(FName, "abc\n");
  TQLXLoggerUtils::ReplaceTextInFile(FName, "", "x");
  EXPECT_EQ(ReadFileBytes(FName), "abc\n");
}

TEST_F(ReplaceTextInFileTest, FileErrorsReachTheCaller) {
  // A missing file raises EFOpenError, and so does a file held exclusively by another process,
  // whose contents must stay unchanged.
  EXPECT_THROW(TQLXLoggerUtils::ReplaceTextInFile(FName, "a", "b"), EFOpenError);
  WriteFileBytes(FName, "abc");
  TChildLockHolder other(FName, /*AExclusive=*/true);
  EXPECT_THROW(TQLXLoggerUtils::ReplaceTextInFile(FName, "a", "b"), EFOpenError);
  EXPECT_EQ(ReadFileBytes(FName), "abc");
}

}  // namespace
}  // namespace didu
