// Calls below the active level are gone at compile time, arguments and all. This file is
// compiled on its own (not in a unity batch), so that its level is the one it defines here.
#define DIDU_ACTIVE_LEVEL DIDU_LEVEL_WARNING

#include <cstdint>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

class ActiveLevelTest : public test_support::LoggerTest {
 protected:
  int Evaluated(int AValue) {
    ++FEvaluations;
    return AValue;
  }
  int FEvaluations = 0;
};

TEST_F(ActiveLevelTest, CallsBelowTheLevelAreRemovedWithTheirArguments) {
  DIDU_TRACE(FLogger, "{}", Evaluated(1));
  DIDU_DEBUG(FLogger, Evaluated(2));
  DIDU_INFO(FLogger, "{} and {}", Evaluated(3), Evaluated(4));
  EXPECT_EQ(FEvaluations, 0);
  EXPECT_TRUE(FEntries.empty());
}

TEST_F(ActiveLevelTest, CallsAtOrAboveTheLevelStayWithTheMacrosLine) {
  const uint32_t line = (DIDU_WARNING(FLogger, "{} left", Evaluated(5)), __LINE__);
  DIDU_ERROR(FLogger, "plain");
  DIDU_EXCEPTION(FLogger, Evaluated(6), TQLXLoggerOutputParameters::Create(1));
  DIDU_CUSTOM(FLogger, "custom");
  EXPECT_EQ(FEvaluations, 2);
  ASSERT_EQ(FEntries.size(), 4u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: 5 left]");
  EXPECT_EQ(FEntries[0].Location.line(), line);
  EXPECT_STREQ(FEntries[0].Location.function_name(), "TestBody");
}

}  // namespace
}  // namespace didu
