// TQLXLoggerHtmlOutputHandler: appends each entry, rendered as HTML, to a UTF-8 page that
// a browser can open at any moment while it grows. The page head (title, style sheet,
// scripts, table start) goes in with the first entry when the file is created, so every
// reader sees either no file or a page that starts complete.
#pragma once

#include <atomic>
#include <string>

#include <diduzedido/handlers/CustomFileOutputHandler.h>
#include <diduzedido/utils/LogTypes.h>

namespace didu {

class TQLXLoggerHtmlOutputHandler : public TQLXLoggerCustomFileOutputHandler {
 public:
  // Writes <documents folder>/<executable name>.html.
  TQLXLoggerHtmlOutputHandler();
  // Writes to exactly AFileName; an empty name makes the handler silent.
  explicit TQLXLoggerHtmlOutputHandler(std::string AFileName);
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerHtmlOutputHandler() override { FinishAsynchronousWriting(); }

  // How an entry is rendered: table rows (ohmTable, the default, member rows start hidden
  // and a click on their parent's row shows them; ohmTableFilter, all rows shown) or
  // preformatted blocks (ohmPlain). Takes effect with the next entry. A configuration
  // keeps it as "Mode", its ordinal; a missing or unknown one reads as ohmTable.
  TQLXLoggerHTMLOutputHandlerMode Mode() const noexcept { return FMode.load(std::memory_order_relaxed); }
  void SetMode(TQLXLoggerHTMLOutputHandlerMode AValue);

  // The head a new page starts with, titled ATitle; public so that a reader of the file
  // can tell where the entries begin.
  static std::string PageHead(const std::string& ATitle);

 protected:
  // The entry as one closed table row, line ends included; with StripHtml on, the
  // entry's pieces lose their own mark-up first.
  std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) override;
  std::string GetOutputExtension() const override;
  TEncoding GetOutputEncoding() const override;
  // PageHead titled with the file's name without its folder and extension.
  std::string GetFileHead(const std::string& AFileName) const override;

 private:
  TQLXLoggerOutputInformation StrippedPieces(const TQLXLoggerOutputInformation& AOutputInformation) const;

  std::atomic<TQLXLoggerHTMLOutputHandlerMode> FMode{TQLXLoggerHTMLOutputHandlerMode::ohmTable};
  // Alternates the shading of the rows this handler writes; guarded by the handler's lock.
  bool FEven = false;
};

}  // namespace didu
