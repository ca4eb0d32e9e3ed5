#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/handlers/HtmlOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

namespace {

using TMode = TQLXLoggerHTMLOutputHandlerMode;

constexpr std::string_view kRowEnd = "</tr>\r\n";

// The level classes the rows name, in the level's own default colour where it is
// readable on white; the entry's own colour styles the other cells. A cell contains its
// paint: what a value places with position:fixed or absolute, or pushes out with margins
// or transforms, stays inside the cell and is clipped to it, so it covers no other row.
constexpr std::string_view kStyleSheet =
    "body{font-family:sans-serif;font-size:13px;margin:8px}\n"
    "table{border-collapse:collapse}\n"
    "td{padding:1px 6px;vertical-align:top;contain:paint}\n"
    "tr.even{background:#F2F2F2}\n"
    "pre{margin:0}\n"
    ".loggercontent{white-space:pre-wrap}\n"
    ".loggertrace,.loggerdebug,.loggerinfo,.loggerwarning,.loggererror,.loggerexception,"
    ".loggercustom{font-weight:bold}\n"
    ".loggertrace{color:#0000FF}\n"
    ".loggerdebug{color:#2E8B57}\n"
    ".loggerinfo{color:#000000}\n"
    ".loggerwarning{color:#FFA500}\n"
    ".loggererror{color:#FF0000}\n"
    ".loggerexception{color:#8B008B}\n"
    ".loggercustom{color:#4682B4}\n";

// w is what document-writing fragments call. Any change here changes the hash in
// kContentSecurityPolicy. A click on a row shows or hides the rows of
// its members (IDs "<its ID>.<index>"), which an unfiltered table starts hidden.
constexpr std::string_view kScript =
    "function w(s){document.write(s);}\n"
    "document.addEventListener('click',function(e){\n"
    "  var row=e.target.closest('tr');if(!row||!row.id)return;\n"
    "  var prefix=row.id+'.';\n"
    "  document.querySelectorAll('tr[id]').forEach(function(r){\n"
    "    if(r.id.indexOf(prefix)===0&&r.id.indexOf('.',prefix.length)<0)\n"
    "      r.style.display=r.style.display==='none'?'':'none';\n"
    "  });\n"
    "});\n";

// Logged values reach the page as mark-up, so that <b> and the colours of a value show;
// a value must not be able to run a script in the reader's browser or fetch anything
// (a tracking image, say). The policy lets run only the page's own script, by the
// SHA-256 of the script element's text, kScript (which holds no CR: browsers hash the
// text after turning CR LF into LF), and shows only inline styles and pictures carried
// in the page.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'sha256-kbU7W+Nmy2OuUj07yOpgjQYIWdogkWBG5ljuCSI9Rxw='; "
    "style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

std::string EscapeHtml(std::string_view AText) {
  std::string escaped;
  escaped.reserve(AText.size());
  for (const char c : AText) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

TQLXLoggerHtmlOutputHandler::TQLXLoggerHtmlOutputHandler() = default;

TQLXLoggerHtmlOutputHandler::TQLXLoggerHtmlOutputHandler(std::string AFileName)
    : TQLXLoggerCustomFileOutputHandler(std::move(AFileName)) {}

void TQLXLoggerHtmlOutputHandler::SetMode(TQLXLoggerHTMLOutputHandlerMode AValue) {
  if (static_cast<unsigned>(AValue) > static_cast<unsigned>(TMode::ohmTableFilter))
    throw EArgumentException("Invalid HTML output handler mode " + std::to_string(static_cast<unsigned>(AValue)));
  FMode.store(AValue, std::memory_order_relaxed);
}

// The page is mark-up itself, so StripHtml takes the mark-up out of each piece before the
// rendering adds its own.
TQLXLoggerOutputInformation TQLXLoggerHtmlOutputHandler::StrippedPieces(
    const TQLXLoggerOutputInformation& AOutputInformation) const {
  TQLXLoggerOutputInformation stripped = AOutputInformation;
  for (std::string* piece :
       {&stripped.TimeStampOutput, &stripped.ProcessIDOutput, &stripped.ThreadIDOutput, &stripped.MemoryUsageOutput,
        &stripped.LogLevelOutput, &stripped.NameOutput, &stripped.ValueOutput, &stripped.TypeOutput})
    *piece = DoStripHtml(*piece);
  return stripped;
}

std::string TQLXLoggerHtmlOutputHandler::GetOutputExtension() const { return ".html"; }

std::string TQLXLoggerHtmlOutputHandler::PageHead(const std::string& ATitle) {
  std::string head = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset='utf-8'>\r\n";
  head += "<meta http-equiv='Content-Security-Policy' content=\"";
  head += kContentSecurityPolicy;
  head += "\">\r\n<title>";
  head += EscapeHtml(ATitle);
  head += "</title>\r\n<style>\r\n";
  head += kStyleSheet;
  head += "</style>\r\n<script>";
  head += kScript;
  head += "</script>\r\n</head>\r\n<body>\r\n<table>\r\n";
  return head;
}

// Every entry is a closed row of the page's table, whatever the mode, so that a page
// whose mode changed while it grew still parses into one table.
std::string TQLXLoggerHtmlOutputHandler::GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) {
  const TMode mode = Mode();
  std::string fragment =
      TQLXLoggerUtils::GetHTMLFormattedMessage(StripHtml() ? StrippedPieces(AOutputInformation) : AOutputInformation,
                                               mode, ApplyOutputParameters(), false, FEven);
  FEven = !FEven;
  if (mode == TMode::ohmPlain) return "<tr><td colspan='9'>" + fragment + "</td>" + std::string(kRowEnd);
  fragment += kRowEnd;
  return fragment;
}

// The pieces are UTF-8 already and the page says so: no code page conversion.
TEncoding TQLXLoggerHtmlOutputHandler::GetOutputEncoding() const { return TEncoding::UTF8; }

std::string TQLXLoggerHtmlOutputHandler::GetFileHead(const std::string& AFileName) const {
  return PageHead(std::filesystem::path(AFileName).stem().string());
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(HtmlOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerHtmlOutputHandler;
  ReflectEnum<TQLXLoggerHTMLOutputHandlerMode>("TQLXLoggerHTMLOutputHandlerMode",
                                               {"ohmPlain", "ohmTable", "ohmTableFilter"});
  ReflectClass<THandler, TQLXLoggerCustomFileOutputHandler>("TQLXLoggerHtmlOutputHandler")
      .Constructor<>()
      .Constructor<std::string>()
      .Published("Mode", &THandler::Mode, &THandler::SetMode)
      .Default(TValue(TQLXLoggerHTMLOutputHandlerMode::ohmTable))
      .StoredAs<TQLXLoggerHandlerSetting>(TQLXLoggerHandlerSettingRules{});
  RegisterClass(TypeInfoOf<THandler>());
}
