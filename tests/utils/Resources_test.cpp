/*
 * Tests embedded resources: lookup by name without regard to case, reading through
 * TResourceStream, copying into files with CreateFileFromResource, and registering blobs at run
 * time. ALL_BYTES holds each byte value once and BIG repeats the alphabet below, so both are
 * checked against data built here.
 */
#include <filesystem>
#include <numeric>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Resources.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "support/ChildLockHolder.h"
#include "support/ScratchDir.h"

// The resources come from tests/data/resources and the build (see tests/CMakeLists.txt).
namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 62 characters repeated 50000 times make 3,100,000 bytes.
constexpr size_t kBigSize = kAlphabet.size() * 50000;

std::vector<uint8_t> AllByteValues() {
  std::vector<uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(ResourceStream, ReadsTheEmbeddedBytesFoundWithoutRegardToCase) {
  for (const char* name : {"ALL_BYTES", "all_bytes"}) {
    const std::unique_ptr<TStream> stream = TQLXLoggerUtils::GetResourceStream(name);
    EXPECT_EQ(stream->Size(), 256);
    EXPECT_EQ(stream->ReadAllBytes(), AllByteValues()) << name;
  }
}

TEST(ResourceStream, SeeksAndReadsLikeAnyStream) {
  TResourceStream stream("all_bytes");
  // Three bytes before the end of 256 is position 253. The read then gets 253, 254 and 255 and
  // stops short of the buffer, and a further read gets 0.
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soEnd), 253);
  uint8_t buffer[8];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(buffer[0], 253);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EArgumentOutOfRangeException);
}

TEST(ResourceStream, IsReadOnly) {
  TResourceStream stream("ALL_BYTES");
  const char byte = 'x';
  try {
    stream.Write(&byte, 1);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
  EXPECT_THROW(stream.SetSize(0), EWriteError);
  EXPECT_EQ(stream.ReadAllBytes(), AllByteValues());
}

TEST(Resources, AMissingResourceIsReportedByName) {
  try {
    TQLXLoggerUtils::GetResourceStream("NO_SUCH_RESOURCE");
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource NO_SUCH_RESOURCE not found");
  }
  EXPECT_THROW(TQLXLoggerUtils::GetResourceString("NO_SUCH_RESOURCE"), EResNotFound);
}

TEST(Resources, GetResourceStringDecodesUtf8) {
  EXPECT_EQ(TQLXLoggerUtils::GetResourceString("greeting.TXT"),
            "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93\r\nzweite Zeile\n");
}

// Names match without case, so the second registration is refused. Unregistering needs the very
// blob that was registered, and the static arrays outlive the registration.
TEST(Resources, RegistrationKeepsTheFirstBlobAndUnregisteringOnlyRemovesItsOwn) {
  static const uint8_t first[] = {1, 2};
  static const uint8_t second[] = {3};
  EXPECT_TRUE(RegisterResource("test-only", first));
  EXPECT_FALSE(RegisterResource("TEST-ONLY", second));
  UnregisterResource("test-only", second);
  EXPECT_EQ(TResourceStream("test-only").Size(), 2);
  UnregisterResource("test-only", first);
  EXPECT_FALSE(FindResource("test-only"));
}

class CreateFileFromResourceTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  // FDir is declared first, so it exists when FName's initializer asks it for a path.
  std::string FName = FDir.File("copy.bin");
};

TEST_F(CreateFileFromResourceTest, CopiesABigResourceWhole) {
  // The file holds 5,000,000 bytes against the resource's 3,100,000, so a copy that did not
  // truncate would leave a tail of 'z'.
  WriteFileBytes(FName, std::string(5'000'000, 'z'));  // longer than the resource: replaced
  TQLXLoggerUtils::CreateFileFromResource(FName, "BIG");
  const std::string copy = ReadFileBytes(FName);
  ASSERT_EQ(copy.size(), kBigSize);
  for (size_t i = 0; i < copy.size(); ++i) {
    ASSERT_EQ(copy[i], kAlphabet[i % kAlphabet.size()]) << "at byte " << i;
  }
}

TEST_F(CreateFileFromResourceTest, CopiesBinaryBytesUnchanged) {
  TQLXLoggerUtils::CreateFileFromResource(FName, "ALL_BYTES");
  const std::vector<uint8_t> expected = AllByteValues();
  EXPECT_EQ(ReadFileBytes(FName), std::string(expected.begin(), expected.end()));
}

TEST_F(CreateFileFromResourceTest, ErrorsLeaveAnExistingFileAlone) {
  WriteFileBytes(FName, "mine");
  EXPECT_THROW(TQLXLoggerUtils::CreateFileFromResource(FName, "NO_SUCH_RESOURCE"), EResNotFound);
  // While a non-exclusive lock from TChildLockHolder is held on the file, creation fails with
  // EFCreateError and the old content stays. A missing parent folder fails the same way.
  test_support::TChildLockHolder other(FName, /*AExclusive=*/false);
  EXPECT_THROW(TQLXLoggerUtils::CreateFileFromResource(FName, "ALL_BYTES"), EFCreateError);
  EXPECT_EQ(ReadFileBytes(FName), "mine");
  EXPECT_THROW(TQLXLoggerUtils::CreateFileFromResource(FDir.File("missing/x.bin"), "ALL_BYTES"), EFCreateError);
}

}  // namespace
}  // namespace didu
