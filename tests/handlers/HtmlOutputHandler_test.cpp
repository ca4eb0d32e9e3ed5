#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/handlers/HtmlOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/HookCountingLogger.h"
#include "handlers/SampleEntry.h"
#include "rtl/DebugOutput.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using testing::ReadFileBytes;
using testing::SampleEntry;
using testing::THookCountingLogger;
using testing::TScopedEnv;
using testing::TScratchDir;
using testing::WriteFileBytes;
using THtmlMode = TQLXLoggerHTMLOutputHandlerMode;

// A 24 x 16 chequered PNG picture as the format language writes one asked for in
// hexadecimal.
constexpr std::string_view kPictureHex =
    "89504E470D0A1A0A0000000D4948445200000018000000100802000000834628C2000000274944415478DA635070B80047171414E088547186"
    "616C10259A91C587B341A3E968341D51C12000BE47B0104EA3BA840000000049454E44AE426082";

size_t CountOf(const std::string& AText, std::string_view APart) {
  size_t count = 0;
  for (size_t pos = AText.find(APart); pos != std::string::npos; pos = AText.find(APart, pos + APart.size())) ++count;
  return count;
}

TQLXLoggerOutputInformation Entry(std::string AID, TQLXLoggerLogLevel ALevel, std::string AValue, int32_t AIndent,
                                  TQLXLoggerOutputParameters AColour) {
  TQLXLoggerOutputInformation entry = SampleEntry("", ALevel, AIndent);
  entry.ID = std::move(AID);
  entry.ValueOutput = std::move(AValue);
  entry.OutputParameters = AColour;
  return entry;
}

class HtmlOutputHandlerTest : public ::testing::Test {
 protected:
  TScratchDir FDir;
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  std::string FName = FDir.File("out.html");
};

TEST_F(HtmlOutputHandlerTest, TheParameterlessHandlerWritesTableRowsToTheExecutablesPageInDocuments) {
  TQLXLoggerHtmlOutputHandler handler;
  EXPECT_EQ(handler.FileName(), FDir.File("didu_handlers_tests.html"));
  EXPECT_EQ(handler.Mode(), THtmlMode::ohmTable);
  EXPECT_TRUE(handler.ApplyOutputParameters());
}

TEST_F(HtmlOutputHandlerTest, ThePageStartsWithItsHeadOnceAndEveryEntryIsOneClosedRowInUtf8) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  const TQLXLoggerOutputInformation first = SampleEntry("caf\xC3\xA9 \xE2\x82\xAC");
  const TQLXLoggerOutputInformation second = SampleEntry("two", TQLXLoggerLogLevel::Warning);
  handler.Log(first);
  handler.Log(second);
  const std::string expected =
      TQLXLoggerHtmlOutputHandler::PageHead("out") +
      TQLXLoggerUtils::GetHTMLFormattedMessage(first, THtmlMode::ohmTable, true, false, false) + "</tr>\r\n" +
      TQLXLoggerUtils::GetHTMLFormattedMessage(second, THtmlMode::ohmTable, true, false, true) + "</tr>\r\n";
  EXPECT_EQ(ReadFileBytes(FName), expected);
}

TEST_F(HtmlOutputHandlerTest, TheHeadDefinesWhatTheFragmentsUseAndEscapesTheTitle) {
  const std::string head = TQLXLoggerHtmlOutputHandler::PageHead("a<b>&'c'");
  EXPECT_NE(head.find("<title>a&lt;b&gt;&amp;&#39;c&#39;</title>"), std::string::npos);
  EXPECT_NE(head.find("<meta charset='utf-8'>"), std::string::npos);
  for (const char* part : {".loggercontent{", ".loggerdebug{", ".loggerwarning{", "tr.even{", "function w(s)"})
    EXPECT_NE(head.find(part), std::string::npos) << part;
  EXPECT_EQ(head.substr(head.size() - 9), "<table>\r\n");
}

TEST_F(HtmlOutputHandlerTest, PlainBlocksAreWrappedInRowsOfTheSameTable) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  handler.SetMode(THtmlMode::ohmPlain);
  handler.Log(SampleEntry("x"));
  const std::string page = ReadFileBytes(FName);
  EXPECT_EQ(page.substr(TQLXLoggerHtmlOutputHandler::PageHead("out").size()),
            "<tr><td colspan='9'>" +
                TQLXLoggerUtils::GetHTMLFormattedMessage(SampleEntry("x"), THtmlMode::ohmPlain, true, false, false) +
                "</td></tr>\r\n");
}

TEST_F(HtmlOutputHandlerTest, StrippingTakesTheEntrysOwnMarkupOutButKeepsThePicture) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  handler.SetStripHtml(true);
  TQLXLoggerOutputInformation entry = SampleEntry("<b>bold</b> #BEGINPIC#" + std::string(kPictureHex) + "#ENDPIC#");
  entry.Format = "{%pichex}";
  handler.Log(entry);
  const std::string page = ReadFileBytes(FName);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("[Value: bold <img src='data:image/png;base64,"), std::string::npos);
}

TEST_F(HtmlOutputHandlerTest, AnUnknownModeIsRefused) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  EXPECT_THROW(handler.SetMode(static_cast<THtmlMode>(3)), EArgumentException);
  EXPECT_EQ(handler.Mode(), THtmlMode::ohmTable);
}

TEST_F(HtmlOutputHandlerTest, AClearedPageStartsAgainWithItsHead) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  handler.Log(SampleEntry("first entry"));
  handler.Clear();
  handler.Log(SampleEntry("second entry"));
  const std::string page = ReadFileBytes(FName);
  EXPECT_EQ(CountOf(page, "<!DOCTYPE html>"), 1u);
  EXPECT_EQ(page.find("first entry"), std::string::npos);
  EXPECT_NE(page.find("second entry"), std::string::npos);
}

TEST_F(HtmlOutputHandlerTest, AnEmptyNameIsSilentAndAnUncreatableFileRaises) {
  TQLXLoggerHtmlOutputHandler silent{std::string()};
  EXPECT_NO_THROW(silent.Log(SampleEntry("x")));
  TQLXLoggerHtmlOutputHandler handler(FDir.File("missing/out.html"));
  EXPECT_THROW(handler.Log(SampleEntry("x")), EFCreateError);
}

// Separate handlers race to create the same missing page: exactly one head, every entry.
TEST_F(HtmlOutputHandlerTest, RacingFirstWritersNeitherDoubleNorLoseTheHead) {
  constexpr int kWriters = 8;
  constexpr int kEntriesEach = 20;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(FName);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([this, w] {
        TQLXLoggerHtmlOutputHandler handler(FName);
        for (int i = 0; i < kEntriesEach; ++i) handler.Log(SampleEntry("w" + std::to_string(w)));
      });
    }
    for (std::thread& writer : writers) writer.join();
    const std::string page = ReadFileBytes(FName);
    ASSERT_EQ(page.rfind(TQLXLoggerHtmlOutputHandler::PageHead("out"), 0), 0u);
    EXPECT_EQ(CountOf(page, "<!DOCTYPE html>"), 1u);
    EXPECT_EQ(CountOf(page, "</tr>\r\n"), static_cast<size_t>(kWriters * kEntriesEach));
  }
}

// A page renamed away while writers go on (rotation) is followed by a new page that again
// starts with the head; no entry is lost between the two.
TEST_F(HtmlOutputHandlerTest, APageRenamedAwayIsFollowedByAPageWithItsHead) {
  constexpr int kWriters = 4;
  constexpr int kEntriesEach = 300;
  constexpr int kRotations = 30;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this] {
      TQLXLoggerHtmlOutputHandler handler(FName);
      for (int i = 0; i < kEntriesEach; ++i) handler.Log(SampleEntry("x"));
    });
  }
  std::vector<std::string> pages;
  for (int r = 0; r < kRotations; ++r) {
    const std::string rotated = FDir.File("out." + std::to_string(r) + ".html");
    if (std::rename(FName.c_str(), rotated.c_str()) == 0) pages.push_back(rotated);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& writer : writers) writer.join();
  if (std::filesystem::exists(FName)) pages.push_back(FName);
  size_t rows = 0;
  for (const std::string& name : pages) {
    const std::string page = ReadFileBytes(name);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << name;
    EXPECT_EQ(CountOf(page, "<!DOCTYPE html>"), 1u) << name;
    rows += CountOf(page, "</tr>\r\n");
  }
  EXPECT_EQ(rows, static_cast<size_t>(kWriters * kEntriesEach));
}

// ---- Configuration

TEST_F(HtmlOutputHandlerTest, AnIniFileRecreatesTheManagedHandlerWithItsSettings) {
  TScopedDebugOutputSink sink{[](std::string_view) {}};
  const std::string ini = FDir.File("logger.ini");
  THookCountingLogger logger;
  auto owned = std::make_unique<TQLXLoggerHtmlOutputHandler>(FName);
  owned->SetMode(THtmlMode::ohmTableFilter);
  owned->SetApplyOutputParameters(false);
  logger.RegisterManagedOutputHandler(std::move(owned));
  logger.SaveConfigurationToFile(ini);
  EXPECT_NE(ReadFileBytes(ini).find("[Managed.1.TQLXLoggerHtmlOutputHandler]"), std::string::npos);

  THookCountingLogger other;
  other.LoadConfigurationFromFile(nullptr, ini);
  // Its own console handler, the saved console handler and the page.
  const auto& handlers = other.ManagedOutputHandlers();
  ASSERT_EQ(handlers.size(), 3u);
  const auto* loaded = dynamic_cast<const TQLXLoggerHtmlOutputHandler*>(handlers[2].get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FileName(), FName);
  EXPECT_EQ(loaded->Mode(), THtmlMode::ohmTableFilter);
  EXPECT_FALSE(loaded->ApplyOutputParameters());
}

TEST_F(HtmlOutputHandlerTest, AnIniModeOutsideTheRangeReadsAsTheDefault) {
  TScopedDebugOutputSink sink{[](std::string_view) {}};
  const std::string ini = FDir.File("logger.ini");
  WriteFileBytes(ini, "[Managed.0.TQLXLoggerHtmlOutputHandler]\r\nFileName=" + FName + "\r\nMode=7\r\n");
  THookCountingLogger logger;
  logger.LoadConfigurationFromFile(nullptr, ini);
  const auto* loaded = dynamic_cast<const TQLXLoggerHtmlOutputHandler*>(logger.ManagedOutputHandlers().back().get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Mode(), THtmlMode::ohmTable);
}

TEST_F(HtmlOutputHandlerTest, TheComponentStreamKeepsTheModeByName) {
  TQLXLoggerHtmlOutputHandler saved(FName);
  saved.SetMode(THtmlMode::ohmPlain);
  TMemoryStream stream;
  saved.SaveConfigurationToStream(stream);
  stream.SetPosition(0);
  TQLXLoggerHtmlOutputHandler loaded(FDir.File("other.html"));
  loaded.LoadConfigurationFromStream(stream);
  EXPECT_EQ(loaded.Mode(), THtmlMode::ohmPlain);
  EXPECT_EQ(loaded.FileName(), FName);
}

TEST_F(HtmlOutputHandlerTest, TheRegistryKeepsTheMode) {
  TScopedEnv store{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
  TQLXLoggerHtmlOutputHandler saved(FName);
  saved.SetMode(THtmlMode::ohmTableFilter);
  saved.SaveConfigurationToRegistry("Vendor\\App");
  TQLXLoggerHtmlOutputHandler loaded(FDir.File("other.html"));
  loaded.LoadConfigurationFromRegistry("Vendor\\App");
  EXPECT_EQ(loaded.Mode(), THtmlMode::ohmTableFilter);
  EXPECT_EQ(loaded.FileName(), FName);
}

// ---- In a browser

// Runs a command and gives what it wrote to its standard output; empty when it failed.
std::string CommandOutput(const std::string& ACommand) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(ACommand.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, count);
  return output;
}

// The base64 SHA-256 of AText, as a content security policy names a script by it.
std::string Sha256Base64(const TScratchDir& ADir, const std::string& AText) {
  const std::string file = ADir.File("hashed.txt");
  WriteFileBytes(file, AText);
  std::string digest = CommandOutput(
      "python3 -c 'import base64,hashlib,sys; "
      "print(base64.b64encode(hashlib.sha256(open(sys.argv[1],\"rb\").read()).digest()).decode(), end=\"\")' '" +
      file + "'");
  return digest;
}

// The text of the first script element of APage.
std::string ScriptText(const std::string& APage) {
  const size_t start = APage.find("<script>") + std::string_view("<script>").size();
  return APage.substr(start, APage.find("</script>", start) - start);
}

TEST_F(HtmlOutputHandlerTest, ThePolicyLetsRunThePagesOwnScriptAndNoOther) {
  const std::string head = TQLXLoggerHtmlOutputHandler::PageHead("out");
  const std::string digest = Sha256Base64(FDir, ScriptText(head));
  ASSERT_EQ(digest.size(), 44u) << "python3 gave no digest";
  EXPECT_NE(head.find("script-src 'sha256-" + digest + "';"), std::string::npos) << head;
  for (const char* part : {"default-src 'none'", "img-src data:", "base-uri 'none'"})
    EXPECT_NE(head.find(part), std::string::npos) << part;
}

bool ChromiumInstalled() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

std::string ChromiumCommand(const TScratchDir& ADir, const std::string& AProfile, const std::string& AAction,
                            const std::string& APage) {
  return "timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
         ADir.File(AProfile) + "' " + AAction + " 'file://" + APage + "' 2>/dev/null";
}

// The test binary lives in <build dir>/tests: the screenshot goes to the build dir.
std::string ScreenshotFile() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "html_handler.png").string();
}

// After loading, the probe opens the member rows by clicking their parent's row and reports
// what the browser made of the page into the DOM.
constexpr std::string_view kProbe =
    "<script>window.addEventListener('load',function(){\n"
    "var parent=document.getElementById('3');parent.click();\n"
    "var member=document.getElementById('3.0');\n"
    "var cell=member.querySelector('div.loggercontent[style*=padding-left]');\n"
    "var s=getComputedStyle(cell);\n"
    "var p=document.createElement('div');p.id='probe';\n"
    "p.textContent='rows='+document.querySelectorAll('tr[id]').length+' memberShown='+(member.style.display!=='none')"
    "+' colour='+s.color+' padding='+s.paddingLeft+' picture='+document.images[0].naturalWidth+'x'"
    "+document.images[0].naturalHeight;\n"
    "document.body.appendChild(p);});</script>\r\n";

// What a value might try: run a script, through a handler attribute or an element.
constexpr std::string_view kHostileValue =
    "<img src='x' onerror=\"document.body.setAttribute('data-pwned','img')\">"
    "<script>document.body.setAttribute('data-pwned','script')</script>";

TEST_F(HtmlOutputHandlerTest, ABrowserShowsColouredIndentedRowsAndThePicture) {
  if (!ChromiumInstalled()) GTEST_SKIP() << "chromium is not installed: the page is not checked in a browser";
  TQLXLoggerHtmlOutputHandler handler(FName);
  handler.Log(Entry("1", TQLXLoggerLogLevel::Debug, "debug <b>bold</b>", 0, TQLXLoggerOutputParameters::Debug()));
  handler.Log(Entry("2", TQLXLoggerLogLevel::Warning, "warning", 0, TQLXLoggerOutputParameters::Warning()));
  handler.Log(Entry("3", TQLXLoggerLogLevel::Info, "TPoint", 0, TQLXLoggerOutputParameters::Info()));
  handler.Log(Entry("3.0", TQLXLoggerLogLevel::Info, "X = 5", 1, TQLXLoggerOutputParameters::Debug()));
  TQLXLoggerOutputInformation picture =
      Entry("4", TQLXLoggerLogLevel::Info, "#BEGINPIC#" + std::string(kPictureHex) + "#ENDPIC#", 0,
            TQLXLoggerOutputParameters::Info());
  picture.Format = "{%pichex}";
  handler.Log(picture);
  handler.Log(Entry("5", TQLXLoggerLogLevel::Info, std::string(kHostileValue), 0, TQLXLoggerOutputParameters::Info()));

  // The probe is let run beside the page's own script by adding its hash to the policy.
  const std::string probeText(kProbe.substr(8, kProbe.find("</script>") - 8));
  std::string page = ReadFileBytes(FName);
  const size_t scriptSource = page.find("script-src ");
  ASSERT_NE(scriptSource, std::string::npos);
  page.insert(scriptSource + 11, "'sha256-" + Sha256Base64(FDir, probeText) + "' ");
  const std::string probed = FDir.File("probed.html");
  WriteFileBytes(probed, page + std::string(kProbe));
  // The screenshot, taken alongside, shows the page with the member rows opened and the
  // probe's findings for a person to look at.
  const std::string screenshot = ScreenshotFile();
  std::filesystem::remove(screenshot);
  std::unique_ptr<FILE, int (*)(FILE*)> shooting(
      ::popen(ChromiumCommand(FDir, "shot", "--screenshot='" + screenshot + "' --window-size=1024,768", probed).c_str(),
              "r"),
      ::pclose);

  const std::string dom = CommandOutput(ChromiumCommand(FDir, "dom", "--dump-dom", probed));
  ASSERT_FALSE(dom.empty()) << "chromium gave no DOM";

  // The parser keeps only the first of two style attributes: one attribute holds both.
  EXPECT_NE(dom.find("style=\"color:#2E8B57;padding-left:15px\""), std::string::npos) << dom;
  const std::smatch probe = [&] {
    std::smatch match;
    std::regex_search(dom, match, std::regex("<div id=\"probe\">([^<]*)</div>"));
    return match;
  }();
  ASSERT_FALSE(probe.empty()) << dom;
  EXPECT_EQ(probe[1].str(), "rows=6 memberShown=true colour=rgb(46, 139, 87) padding=15px picture=24x16");
  EXPECT_NE(dom.find("<b>bold</b>"), std::string::npos);
  EXPECT_FALSE(std::regex_search(dom, std::regex("<body[^>]*data-pwned"))) << "a logged value ran a script: " << dom;

  shooting.reset();
  EXPECT_TRUE(std::filesystem::exists(screenshot)) << screenshot;
}

}  // namespace
}  // namespace didu
