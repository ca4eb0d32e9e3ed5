// The main form built in the test's own process: its look, its creation, and a screenshot
// of it as the application's main form.
#include "Unit1.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/DebugOutput.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"
#include "vcl/BmpFile.h"
#include "vcl/TestApplication.h"

DIDU_IGNORE_FONTCONFIG_LEAKS();

namespace didu {
namespace {

using test_support::DecodeBmp;
using test_support::DecodePictureHex;

TEST(Unit1, TheConfigurationFileIsPerUser) {
  test_support::TScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
  EXPECT_EQ(MainLoggerConfigurationFile(), "/somewhere/config/Halvorn/QLXSupport/LoggerFile/mainlogger.ini");
}

TEST(Unit1, TheMainFormIsCreatedLogsOnceAndCanBeCaptured) {
  test_support::TScratchDir scratch;
  test_support::TScopedEnv config("XDG_CONFIG_HOME", scratch.Path().string());
  std::vector<std::string> console;
  // Debug output is collected in memory so the entries logged during creation can be counted.
  TScopedDebugOutputSink sink([&](std::string_view AMessage) { console.emplace_back(AMessage); });

  TApplication& application = test_support::TestApplication();
  // CreateForm assigns Form1; the checks below confirm it is set and became the main form.
  application.CreateForm(Form1);

  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(application.MainForm(), Form1);
  EXPECT_EQ(Form1->logserv, nullptr);  // freed again inside creation
  EXPECT_EQ(Form1->Caption(), "Form1");
  EXPECT_EQ(Form1->ClientWidth(), 618);
  EXPECT_EQ(Form1->ClientHeight(), 424);
  EXPECT_EQ(Form1->font().families().value(0), "Segoe UI");
  EXPECT_EQ(Form1->font().pointSize(), 9);
  // Exactly one console message: creation logs its Debug entry once.
  ASSERT_EQ(console.size(), 1u);
  EXPECT_NE(console[0].find("[Debug][Value: A End][Type: string]"), std::string::npos) << console[0];

  // A separate logger whose OnOutput receives the capture. The entry gets ID "0" from the starting
  // root ID, and its value decodes to a BMP of the form's client size.
  TQLXVCLLogger logger;
  std::vector<TQLXLoggerOutputInformation> entries;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) { entries.push_back(AEntry); };
  logger.LogScreenShot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].ID, "0");
  EXPECT_EQ(DecodeBmp(DecodePictureHex(entries[0].ValueOutput)).size(), QSize(618, 424));
}

}  // namespace
}  // namespace didu
