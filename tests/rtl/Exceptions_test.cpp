/*
 * Checks the error layer of the runtime. FormatMessage fills %s placeholders in order. Exception
 * classes can be caught through a base class and still give both what() and Message(). The Checked
 * arithmetic helpers throw EIntOverflow where plain arithmetic would wrap.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Checked.h"

namespace didu {
namespace {

TEST(FormatMessage, FillsPlaceholdersInOrder) {
  EXPECT_EQ(FormatMessage(messages::SFCreateErrorEx, {"/tmp/x.log", "No such file or directory"}),
            "Cannot create file \"/tmp/x.log\". No such file or directory");
  EXPECT_EQ(FormatMessage("100%% of %s", {"a"}), "100% of a");
  // With one argument for two placeholders, the second %s stays as literal text and no error is
  // raised.
  EXPECT_EQ(FormatMessage("%s and %s", {"only"}), "only and %s");
}

TEST(Exception, IsBothTObjectAndStdException) {
  try {
    throw EFOpenError("boom");
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "boom");
    EXPECT_EQ(e.Message(), "boom");
    // The dynamic_cast succeeds only if the stream exception also derives from TObject.
    EXPECT_NE(dynamic_cast<const TObject*>(&e), nullptr);
  }
}

TEST(Checked, RaisesIntegerOverflowInsteadOfWrapping) {
  EXPECT_EQ(CheckedAdd<int32_t>(2, 3), 5);
  EXPECT_THROW(CheckedAdd<int32_t>(std::numeric_limits<int32_t>::max(), 1), EIntOverflow);
  EXPECT_THROW(CheckedSub<uint32_t>(0, 1), EIntOverflow);
  EXPECT_THROW(CheckedMul<int64_t>(std::numeric_limits<int64_t>::max(), 2), EIntOverflow);
  EXPECT_THROW((CheckedCast<int32_t>(int64_t{1} << 40)), EIntOverflow);
  try {
    // 127 is the largest int8_t, so adding 1 overflows, and the test checks the text of the
    // resulting message.
    CheckedAdd<int8_t>(127, 1);
  } catch (const EIntOverflow& e) {
    EXPECT_EQ(e.Message(), "Integer overflow");
  }
}

}  // namespace
}  // namespace didu
