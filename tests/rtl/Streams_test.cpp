/*
 * Tests the stream classes through their public calls: memory streams as growable byte buffers
 * with file-like seeking, string streams that encode text in a chosen encoding, and file streams
 * whose open modes, share modes and error messages are checked against the real file system. The
 * helpers below route text through WriteBuffer and ReadBuffer, so most checks also exercise the
 * all-or-nothing buffer calls. Each file test gets its own scratch folder. The sharing cases are a
 * table that pairs a holder's mode with a second opener's mode and the expected outcome.
 */
#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <numeric>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "support/ChildLockHolder.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TChildLockHolder;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

// Builds the expected byte vector; the view's length decides the size, so any byte value is kept,
// including zero.
std::vector<uint8_t> Bytes(std::string_view AText) { return {AText.begin(), AText.end()}; }

void WriteText(TStream& AStream, std::string_view AText) {
  AStream.WriteBuffer(AText.data(), static_cast<int64_t>(AText.size()));
}

// Sizes the string to ACount first so ReadBuffer fills it in place; ReadBuffer raises rather than
// returning short, so a returned string always holds exactly ACount bytes.
std::string ReadText(TStream& AStream, int64_t ACount) {
  std::string text(static_cast<size_t>(ACount), '\0');
  AStream.ReadBuffer(text.data(), ACount);
  return text;
}

// ---- memory streams ----

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
  TMemoryStream stream;
  WriteText(stream, "hello world");
  EXPECT_EQ(stream.Position(), 11);
  // Seek returns the new position: size 11 minus 5 gives 6, where "world" starts.
  EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(ReadText(stream, 5), "world");

  char buffer[8];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0) << "at the end";
  stream.SetPosition(6);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5) << "short read near the end";

  stream.SetPosition(5);
  // Overwrites bytes 5 and 6 in place and keeps the size at 11; the position ends at 7, so seeking
  // 2 from the current position gives 9.
  WriteText(stream, "_W");
  EXPECT_EQ(stream.Bytes(), Bytes("hello_World"));
  EXPECT_EQ(stream.Seek(2, TSeekOrigin::soCurrent), 9);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.SetPosition(3);
  EXPECT_EQ(stream.Size(), 0) << "seeking alone does not grow the stream";
  WriteText(stream, "x");
  // Writing one byte at position 3 makes the size 4, with bytes 0 to 2 zero.
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{0, 0, 0, 'x'}));
}

TEST(MemoryStream, CanWriteItsOwnBytesWhileGrowing) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  // Each pass appends the whole current contents to itself and doubles the size: 3 bytes after 10
  // passes is 3 << 10 = 3072. The source points into the stream's own storage, which the write may
  // reallocate, and the test checks the copy still comes out right.
  for (int i = 0; i < 10; ++i) stream.WriteBuffer(stream.Memory(), stream.Size());
  EXPECT_EQ(stream.Size(), 3 << 10);
  stream.Seek(-6, TSeekOrigin::soEnd);
  EXPECT_EQ(ReadText(stream, 6), "abcabc");
}

TEST(MemoryStream, SetSizeTruncatesAndKeepsThePositionInside) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  // Truncating to 2 while the position is 6 pulls the position back to the new end, 2.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(stream.Bytes(), Bytes("ab"));
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStream, RejectsNegativePositionsAndSizes) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  // Size 3 minus 4 would be position -1, below zero.
  EXPECT_THROW(stream.Seek(-4, TSeekOrigin::soEnd), EArgumentOutOfRangeException);
  EXPECT_EQ(stream.Position(), 3) << "a failed seek leaves the position alone";
  EXPECT_THROW(stream.SetSize(-1), EArgumentOutOfRangeException);
  // Adding INT64_MAX to position 3 overflows int64_t, which is reported as EIntOverflow rather
  // than as a range error.
  EXPECT_THROW(stream.Seek(INT64_MAX, TSeekOrigin::soCurrent), EIntOverflow);
}

TEST(Stream, ReadBufferIsAllOrNothing) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.SetPosition(1);
  char buffer[4];
  try {
    // From position 1 only 2 of the 4 requested bytes remain, so ReadBuffer raises instead of
    // returning the short count.
    stream.ReadBuffer(buffer, 4);
    FAIL() << "a short read must raise";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(Stream, CopyFromCopiesTheWholeSourceOrACount) {
  TMemoryStream source;
  // Over 3 MiB with 7 extra bytes. iota wraps the uint8_t counter every 256 bytes, so each byte
  // holds its index modulo 256 and a misplaced byte shows.
  std::vector<uint8_t> big(3 * 1024 * 1024 + 7);
  std::iota(big.begin(), big.end(), uint8_t{0});
  source.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));

  TMemoryStream whole;
  EXPECT_EQ(whole.CopyFrom(source, 0), static_cast<int64_t>(big.size())) << "0 means from the start";
  EXPECT_EQ(whole.Bytes(), big);

  TMemoryStream part;
  source.SetPosition(10);
  // A positive count copies from the source's current position: bytes 10 to 14.
  EXPECT_EQ(part.CopyFrom(source, 5), 5);
  EXPECT_EQ(part.Bytes(), std::vector<uint8_t>(big.begin() + 10, big.begin() + 15));
  // The source now stands at 15, so asking for the full size runs out of data.
  EXPECT_THROW(part.CopyFrom(source, static_cast<int64_t>(big.size())), EReadError);
}

TEST(Stream, ReadAllBytesKeepsThePosition) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetPosition(4);
  // Returns every byte from the start, whatever the position, and then restores position 4.
  EXPECT_EQ(stream.ReadAllBytes(), Bytes("abcdef"));
  EXPECT_EQ(stream.Position(), 4);
}

// ---- string streams ----

TEST(StringStream, EncodesItsTextInTheChosenEncoding) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC";  // "Grüße €"
  // The default encoding stores the UTF-8 bytes unchanged and leaves the position at 0, so the
  // text can be read back at once.
  TStringStream utf8(text);
  EXPECT_EQ(utf8.Bytes(), Bytes(text));
  EXPECT_EQ(utf8.DataString(), text);
  EXPECT_EQ(utf8.Position(), 0);

  // With ANSI the stream holds the single-byte form, yet DataString decodes it back to the same
  // UTF-8 text.
  TStringStream ansi(text, TEncoding::ANSI);
  EXPECT_EQ(ansi.Bytes(), Bytes("Gr\xFC\xDF\x65 \x80"));
  EXPECT_EQ(ansi.DataString(), text);
}

TEST(StringStream, DataStringDecodesMalformedUtf8AsReplacementCharacters) {
  TStringStream stream;
  // A lone 0xFF and a truncated lead byte 0xC3 each decode to one replacement character, and the
  // valid replacement character in between passes through, which gives three in total.
  WriteText(stream, "a\xFF\xEF\xBF\xBD\xC3");
  EXPECT_EQ(stream.DataString(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(StringStream, WriteStringWritesAtThePositionAndUnmappableBecomesQuestionMark) {
  TStringStream stream("", TEncoding::ANSI);
  // WriteString encodes with the stream's encoding at the current position, so the second call
  // continues where the first ended.
  stream.WriteString("a\xE2\x82\xAC");  // a€
  stream.WriteString("\xE4\xB8\xAD|");  // a CJK character the code page lacks
  EXPECT_EQ(stream.Bytes(), Bytes("a\x80?|"));
}

// ---- file streams ----

class FileStreamTest : public ::testing::Test {
 protected:
  // FName is declared after FDir, and members are initialised in declaration order, so File() is
  // only called on a constructed FDir.
  TScratchDir FDir;
  std::string FName = FDir.File("data.bin");
};

TEST_F(FileStreamTest, CreatesWritesReadsAndSeeks) {
  {
    TFileStream stream(FName, fm::fmCreate);
    WriteText(stream, "0123456789");
    EXPECT_EQ(stream.Size(), 10);
    stream.SetPosition(2);
    EXPECT_EQ(ReadText(stream, 3), "234");
    // Truncates to 4 bytes. The position was 5 after the read and is clamped to 4.
    stream.SetSize(4);
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(stream.FileName(), FName);
  }
  // The scope above destroyed the writer and closed the file, so its final content can be read
  // here.
  EXPECT_EQ(ReadFileBytes(FName), "0123");
  TFileStream reader(FName, fm::fmOpenRead);
  EXPECT_EQ(reader.Seek(-2, TSeekOrigin::soEnd), 2);
  EXPECT_EQ(ReadText(reader, 2), "23");
  EXPECT_THROW(reader.Seek(-1, TSeekOrigin::soBeginning), EArgumentOutOfRangeException);
  EXPECT_THROW(WriteText(reader, "x"), EWriteError) << "a read-only open cannot write";
}

TEST_F(FileStreamTest, CreateTruncatesAnExistingFile) {
  WriteFileBytes(FName, "old content");
  { TFileStream stream(FName, fm::fmCreate); }
  EXPECT_EQ(ReadFileBytes(FName), "");
}

TEST_F(FileStreamTest, DescriptorsAreClosedOnExec) {
  TFileStream stream(FName, fm::fmCreate);
  // With FD_CLOEXEC on the raw descriptor, a program started through exec does not inherit the
  // open file.
  EXPECT_TRUE(::fcntl(stream.Handle(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(FileStreamTest, ErrorsNameTheFullPathAndTheSystemsReason) {
  const std::string relative = "no-such-dir-for-didu/x.bin";
  // Messages name the path resolved against the current directory, so the expected text is built
  // the same way.
  const std::string full = (std::filesystem::current_path() / relative).string();
  try {
    TFileStream stream(relative, fm::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + full + "\". " + SysErrorMessage(ENOENT));
  }
  try {
    TFileStream stream(relative, fm::fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + full + "\". " + SysErrorMessage(ENOENT));
  }
  EXPECT_THROW(TFileStream(FDir.Path().string(), fm::fmOpenRead), EFOpenError) << "a folder is no file";
  EXPECT_THROW(TFileStream(FDir.Path().string(), fm::fmCreate), EFCreateError);
}

// One sharing scenario: the mode of the first stream, the mode of a second open in the same
// process, and whether that second open succeeds.
struct TShareCase {
  uint16_t Holder;
  uint16_t Opener;
  bool Allowed;
};

class FileStreamSharing : public FileStreamTest, public ::testing::WithParamInterface<TShareCase> {};

TEST_P(FileStreamSharing, SecondOpenInTheSameProcessFollowsTheShareModes) {
  WriteFileBytes(FName, "keep");
  const TShareCase& c = GetParam();
  // The holder stays open for the whole test, so the second open meets its share mode.
  TFileStream holder(FName, c.Holder);
  if (c.Allowed) {
    EXPECT_NO_THROW(TFileStream(FName, c.Opener));
  } else if (c.Opener == fm::fmCreate) {
    EXPECT_THROW(TFileStream(FName, c.Opener), EFCreateError);
  } else {
    EXPECT_THROW(TFileStream(FName, c.Opener), EFOpenError);
  }
  // An fmCreate holder has already truncated the file, so the content check applies only to the
  // other holders.
  if (c.Holder != fm::fmCreate) {
    EXPECT_EQ(ReadFileBytes(FName), "keep");
  }
}

using namespace fm;
// Two opens without share flags may coexist. A deny-none holder still refuses exclusive opens and
// creates. Deny-write, exclusive and fmCreate holders refuse later opens, including read-only
// ones.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileStreamSharing,
    ::testing::Values(TShareCase{fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
                      TShareCase{fmOpenRead, fmOpenRead, true},
                      TShareCase{fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
                      TShareCase{fmOpenRead | fmShareDenyNone, fmCreate, false},
                      TShareCase{fmOpenWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, false},
                      TShareCase{fmOpenReadWrite | fmShareExclusive, fmOpenRead, false},
                      TShareCase{fmCreate, fmOpenRead | fmShareDenyNone, false},
                      TShareCase{fmCreate, fmCreate, false}));

TEST_F(FileStreamTest, AFileAnotherProcessHoldsExclusivelyFailsAtOnceAndStaysIntact) {
  WriteFileBytes(FName, "theirs");
  // The child process holds the file exclusively, and the open is expected to fail at once with
  // EWOULDBLOCK.
  TChildLockHolder other(FName, /*AExclusive=*/true);
  try {
    TFileStream stream(FName, fm::fmOpenRead | fm::fmShareDenyNone);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + FName + "\". " + SysErrorMessage(EWOULDBLOCK));
  }
  // The create is refused before it truncates anything, as the content check below confirms.
  EXPECT_THROW(TFileStream(FName, fm::fmCreate), EFCreateError);
  EXPECT_EQ(ReadFileBytes(FName), "theirs") << "a refused create must not truncate";
  other.Release();
  // Once the other process releases the file, even an exclusive open succeeds.
  EXPECT_NO_THROW(TFileStream(FName, fm::fmOpenRead | fm::fmShareExclusive));
}

TEST_F(FileStreamTest, ASharedHolderInAnotherProcessAllowsSharedOpensOnly) {
  WriteFileBytes(FName, "x");
  TChildLockHolder other(FName, /*AExclusive=*/false);
  // A shared holder elsewhere admits a deny-none open, even a read-write one, but refuses one that
  // denies writing.
  EXPECT_NO_THROW(TFileStream(FName, fm::fmOpenReadWrite | fm::fmShareDenyNone));
  EXPECT_THROW(TFileStream(FName, fm::fmOpenRead | fm::fmShareDenyWrite), EFOpenError);
}

}  // namespace
}  // namespace didu
