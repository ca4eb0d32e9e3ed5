#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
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
#include "rtl/DebugOutput.h"
#include "support/SampleEntry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::SampleEntry;
using test_support::THookCountingLogger;
using test_support::TScopedEnv;
using test_support::TScratchDir;
using test_support::WriteFileBytes;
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

// ---- Values that try to reach past their cell

// A value that, written as it is, would take the browser away from the page, or make it
// read the rows after it as something else than rows: hidden in a comment, a textarea, a
// title, a template, a select, an open tag, outside the page's table, under an overlay.
// AUrl is where a value would send the browser.
struct THostileValue {
  const char* Description;
  std::string Value;
};

std::vector<THostileValue> HostileValues(const std::string& AUrl) {
  return {
      {"refresh", "<meta http-equiv='refresh' content='1;url=" + AUrl + "'>"},
      {"refresh without its >", "abc<meta http-equiv='refresh' content='0;url=" + AUrl + "'"},
      {"refresh in capitals", "<META/HTTP-EQUIV='refresh'/CONTENT='0;url=" + AUrl + "'>"},
      {"base", "<base href='" + AUrl + "' target='_top'>"},
      {"links", "<link rel='preconnect' href='" + AUrl + "'><link rel='prefetch' href='" + AUrl + "'>"},
      {"comment", "<!-- hides"},
      {"bogus comment", "<? hides"},
      {"textarea", "<textarea>"},
      {"title", "<title>"},
      {"style", "<style>"},
      {"style that hides rows", "<style>tr{display:none}</style>"},
      {"plaintext", "<plaintext>"},
      {"script", "<script>"},
      {"xmp", "<xmp>"},
      {"noscript", "<noscript>"},
      {"iframe", "<iframe>"},
      {"noembed", "<noembed>"},
      {"noframes", "<noframes>"},
      {"select", "<select><option>"},
      {"template", "<template>"},
      {"table", "<table><tr><td>"},
      {"end of the page's table", "</td></tr></table>"},
      {"body", "<body hidden>"},
      {"open quote", "<b title=\"hides"},
      {"open tag", "<b"},
      {"opener in a removed tag", "<meta content='<!--'>"},
      {"svg left open", "<svg><desc>"},
      {"math left open", "<math><mtext>"},
      {"overlay", "<div style='position:fixed;top:0;left:0;width:100vw;height:100vh;background:white'>"},
  };
}

std::string AsciiLowerCopy(std::string AText) {
  std::transform(AText.begin(), AText.end(), AText.begin(), [](unsigned char c) { return std::tolower(c); });
  return AText;
}

TEST_F(HtmlOutputHandlerTest, AHostileValueShowsAsTextAndLeavesTheRowItsOwnCells) {
  const std::string head = TQLXLoggerHtmlOutputHandler::PageHead("out");
  for (const bool strip : {false, true}) {
    for (const THostileValue& hostile : HostileValues("http://127.0.0.1:1/")) {
      SCOPED_TRACE(::testing::Message() << hostile.Description << (strip ? ", stripped" : ""));
      std::filesystem::remove(FName);
      TQLXLoggerHtmlOutputHandler handler(FName);
      handler.SetStripHtml(strip);
      handler.Log(SampleEntry(hostile.Value));
      const std::string row = AsciiLowerCopy(ReadFileBytes(FName).substr(head.size()));
      // The leading cell and one per piece: time stamp, level, name, value, type.
      EXPECT_EQ(CountOf(row, "<tr"), 1u) << row;
      EXPECT_EQ(CountOf(row, "<td"), 6u) << row;
      EXPECT_EQ(CountOf(row, "</td>"), 6u) << row;
      for (const char* opener :
           {"<!",         "<?",      "<meta",   "<base",     "<link",    "<textarea", "<title",    "<style",
            "<plaintext", "<script", "<xmp",    "<noscript", "<iframe",  "<noembed",  "<noframes", "<select",
            "<template",  "<table",  "</table", "<body",     "<b title", "<b]"})
        EXPECT_EQ(row.find(opener), std::string::npos) << opener << " in " << row;
    }
  }
}

TEST_F(HtmlOutputHandlerTest, ARefreshInAValueIsWrittenAsText) {
  TQLXLoggerHtmlOutputHandler handler(FName);
  handler.Log(SampleEntry("<meta http-equiv='refresh' content='1;url=http://127.0.0.1:1/'>"));
  EXPECT_NE(ReadFileBytes(FName).find("[Value: &lt;meta http-equiv='refresh' content='1;url=http://127.0.0.1:1/'>]"),
            std::string::npos);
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

// The browser makes no connection of its own: any that a listener sees comes from the page.
std::string ChromiumCommand(const TScratchDir& ADir, const std::string& AProfile, const std::string& AAction,
                            const std::string& APage) {
  return "timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
         "--disable-background-networking --disable-component-update --disable-sync --user-data-dir='" +
         ADir.File(AProfile) + "' " + AAction + " 'file://" + APage + "' 2>/dev/null";
}

// A copy of the page APage with AProbe, a script element, appended and let run beside the
// page's own script by adding its hash to the policy; the copy's file name, empty when the
// page has no policy.
std::string ProbedPage(const TScratchDir& ADir, const std::string& APage, std::string_view AProbe) {
  constexpr std::string_view kOpen = "<script>";
  const std::string probeText(AProbe.substr(kOpen.size(), AProbe.find("</script>") - kOpen.size()));
  std::string page = ReadFileBytes(APage);
  const size_t scriptSource = page.find("script-src ");
  EXPECT_NE(scriptSource, std::string::npos) << "the page has no script policy";
  if (scriptSource == std::string::npos) return {};
  page.insert(scriptSource + 11, "'sha256-" + Sha256Base64(ADir, probeText) + "' ");
  const std::string probed = ADir.File("probed.html");
  WriteFileBytes(probed, page + std::string(AProbe));
  return probed;
}

// What the probe reported into the DOM; empty when it did not run.
std::string ProbeReport(const std::string& ADom) {
  std::smatch match;
  if (!std::regex_search(ADom, match, std::regex("<div id=\"probe\">([^<]*)</div>"))) return {};
  return match[1].str();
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

  const std::string probed = ProbedPage(FDir, FName, kProbe);
  ASSERT_FALSE(probed.empty());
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
  EXPECT_EQ(ProbeReport(dom), "rows=6 memberShown=true colour=rgb(46, 139, 87) padding=15px picture=24x16") << dom;
  EXPECT_NE(dom.find("<b>bold</b>"), std::string::npos);
  EXPECT_FALSE(std::regex_search(dom, std::regex("<body[^>]*data-pwned"))) << "a logged value ran a script: " << dom;

  shooting.reset();
  EXPECT_TRUE(std::filesystem::exists(screenshot)) << screenshot;
}

// A TCP listener on a loopback port of its own that takes and drops every connection made
// to it, and counts them.
class TLoopbackListener {
 public:
  TLoopbackListener() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* named = reinterpret_cast<sockaddr*>(&address);
    if (FSocket < 0 || ::bind(FSocket, named, size) != 0 || ::listen(FSocket, 64) != 0 ||
        ::getsockname(FSocket, named, &size) != 0)
      return;
    FPort = ntohs(address.sin_port);
    FAccepting = std::thread([this] {
      while (!FStop) TakeOne(50);
    });
  }
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;
  ~TLoopbackListener() {
    Stop();
    if (FSocket >= 0) ::close(FSocket);
  }

  // 0 when the listener could not be set up.
  uint16_t Port() const { return FPort; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

  // Stops taking connections; gives the count of all made, those still waiting included.
  int Stop() {
    if (FAccepting.joinable()) {
      FStop = true;
      FAccepting.join();
    }
    while (FPort != 0 && TakeOne(0)) {
    }
    return FConnections;
  }

 private:
  bool TakeOne(int ATimeoutMs) {
    pollfd waiting{FSocket, POLLIN, 0};
    if (::poll(&waiting, 1, ATimeoutMs) <= 0) return false;
    const int connection = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    ::close(connection);
    ++FConnections;
    return true;
  }

  int FSocket;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::thread FAccepting;
};

// After loading, reports into the DOM whether each marker row "m<i>" is still a row of the
// page's one table that a reader sees: its marker text in a cell of its own, on the screen
// once scrolled to and covered by nothing.
std::string MarkerProbe(size_t AMarkers) {
  return "<script>window.addEventListener('load',function(){\n"
         "var table=document.querySelector('table'),lost=[];\n"
         "for(var i=0;i<" +
         std::to_string(AMarkers) +
         ";++i){\n"
         "  var row=document.getElementById('m'+i),text='MARKER-'+i;\n"
         "  var cell=row&&Array.prototype.find.call(row.querySelectorAll('div'),"
         "function(d){return d.textContent===text;});\n"
         "  if(!cell||row.parentNode.parentNode!==table){lost.push(i);continue;}\n"
         "  cell.scrollIntoView();var box=cell.getBoundingClientRect();\n"
         "  if(document.elementFromPoint(box.left+box.width/2,box.top+box.height/2)!==cell)lost.push(i);\n"
         "}\n"
         "var p=document.createElement('div');p.id='probe';\n"
         "p.textContent='tables='+document.querySelectorAll('table').length"
         "+' rows='+document.querySelectorAll('tr[id]').length+' lost='+lost.join(',');\n"
         "document.body.appendChild(p);});</script>\r\n";
}

// One page holds every hostile value, each in a row followed by a marker row. Loaded and
// given two seconds (of virtual time, in which a refresh's delay runs out), the browser
// must connect nowhere and keep showing the page with every marker row.
void ExpectAPageOfHostileValuesToKeepItsRows(const TScratchDir& ADir, const std::string& AName, bool AStripHtml) {
  TLoopbackListener listener;
  ASSERT_NE(listener.Port(), 0) << "no loopback listener";
  const std::vector<THostileValue> hostile = HostileValues(listener.Url());
  {
    TQLXLoggerHtmlOutputHandler handler(AName);
    handler.SetStripHtml(AStripHtml);
    for (size_t i = 0; i < hostile.size(); ++i) {
      const TQLXLoggerOutputParameters colour = TQLXLoggerOutputParameters::Info();
      handler.Log(Entry("h" + std::to_string(i), TQLXLoggerLogLevel::Info, hostile[i].Value, 0, colour));
      handler.Log(Entry("m" + std::to_string(i), TQLXLoggerLogLevel::Info, "MARKER-" + std::to_string(i), 0, colour));
    }
  }
  const std::string probed = ProbedPage(ADir, AName, MarkerProbe(hostile.size()));
  ASSERT_FALSE(probed.empty());
  const std::string dom =
      CommandOutput(ChromiumCommand(ADir, "hostile", "--virtual-time-budget=2000 --dump-dom", probed));
  EXPECT_EQ(listener.Stop(), 0) << "a value made the browser connect to " << listener.Url();
  ASSERT_FALSE(dom.empty()) << "chromium gave no DOM";
  const std::string report = ProbeReport(dom);
  ASSERT_FALSE(report.empty()) << "the page was left or its end swallowed: " << dom;
  EXPECT_EQ(report, "tables=1 rows=" + std::to_string(2 * hostile.size()) + " lost=") << dom;
  std::istringstream lost(report.substr(report.find("lost=") + 5));
  for (std::string index; std::getline(lost, index, ',');)
    ADD_FAILURE() << "the row after \"" << hostile[std::stoul(index)].Description << "\" is not shown as a row";
}

TEST_F(HtmlOutputHandlerTest, ABrowserKeepsThePageAndEveryRowAfterAHostileValue) {
  if (!ChromiumInstalled()) GTEST_SKIP() << "chromium is not installed: the page is not checked in a browser";
  ExpectAPageOfHostileValuesToKeepItsRows(FDir, FName, false);
}

TEST_F(HtmlOutputHandlerTest, ABrowserKeepsThePageAndEveryRowAfterAHostileValueStripped) {
  if (!ChromiumInstalled()) GTEST_SKIP() << "chromium is not installed: the page is not checked in a browser";
  ExpectAPageOfHostileValuesToKeepItsRows(FDir, FName, true);
}

}  // namespace
}  // namespace didu
