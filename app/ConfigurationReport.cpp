/*
 * Turns what a configuration file did to a logger into readable text, printed on standard output
 * only when the command line carries the describe option. LoadConfigurationAndReport counts the
 * managed handlers before loading and passes that count to DescribeConfiguration, which treats
 * every managed handler from that index on as added by the file. DescribeHandler gives each one a
 * line, with its kind and action chosen by PhraseOf through dynamic_cast.
 */
#include "ConfigurationReport.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include <QCoreApplication>
#include <QString>

#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/handlers/CustomFileOutputHandler.h>
#include <diduzedido/handlers/HtmlOutputHandler.h>
#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/handlers/TerminalOutputHandler.h>
#include <diduzedido/handlers/TextOutputHandler.h>

namespace didu {

namespace {

// What a handler is and what it does with the entry; no action for a class this program
// knows nothing of.
struct THandlerPhrase {
  std::string Kind;
  std::string Action;
};

// Falls back to ANone when the file name is empty, so a phrase never ends in a bare "writing to".
std::string FileOr(const TQLXLoggerCustomFileOutputHandler& AHandler, const char* ANone) {
  return AHandler.FileName().empty() ? std::string(ANone) : AHandler.FileName();
}

std::string WritingTo(const TQLXLoggerCustomFileOutputHandler& AHandler) {
  return "writing to " + FileOr(AHandler, "no file (its FileName is empty)");
}

std::string TerminalAction(const TQLXLoggerTerminalOutputHandler& AHandler) {
  std::string action = AHandler.UseStandardOutput() ? "writing to standard output" : "writing to standard error";
  switch (AHandler.ColorMode()) {
    case TQLXLoggerTerminalColorMode::tcmAuto: return action + ", coloured on a terminal";
    case TQLXLoggerTerminalColorMode::tcmAlways: return action + ", always coloured";
    case TQLXLoggerTerminalColorMode::tcmNever: break;
  }
  return action + ", never coloured";
}

// The order matters: a dynamic_cast to a base also matches its derived classes, and the HTML, text
// and JSON handlers all convert to the custom file handler, so testing that one first would give
// them the generic phrase.
THandlerPhrase PhraseOf(const TQLXLoggerBaseOutputHandler& AHandler) {
  if (const auto* html = dynamic_cast<const TQLXLoggerHtmlOutputHandler*>(&AHandler))
    return {"an HTML handler", "writing the page " + FileOr(*html, "nowhere (its FileName is empty)")};
  if (const auto* text = dynamic_cast<const TQLXLoggerTextOutputHandler*>(&AHandler))
    return {"a text handler", WritingTo(*text)};
  if (const auto* json = dynamic_cast<const TQLXLoggerJsonOutputHandler*>(&AHandler))
    return {"a JSON Lines handler", WritingTo(*json)};
  // Used for any handler without a phrase of its own; with an empty action, DescribeHandler adds
  // nothing after the kind and name.
  const std::string otherKind = "a " + AHandler.ClassName() + " handler";
  if (const auto* file = dynamic_cast<const TQLXLoggerCustomFileOutputHandler*>(&AHandler))
    return {otherKind, WritingTo(*file)};
  if (const auto* terminal = dynamic_cast<const TQLXLoggerTerminalOutputHandler*>(&AHandler))
    return {"a terminal handler", TerminalAction(*terminal)};
  if (dynamic_cast<const TQLXLoggerConsoleOutputHandler*>(&AHandler))
    return {"a console handler", "sending one more copy to the system journal"};
  return {otherKind, ""};
}

bool ReportRequested() {
  return QCoreApplication::instance() &&
         QCoreApplication::arguments().contains(QString::fromUtf8(kDescribeConfigurationOption));
}

}  // namespace

std::string DescribeHandler(const TQLXLoggerBaseOutputHandler& AHandler) {
  const THandlerPhrase phrase = PhraseOf(AHandler);
  // Example: an inactive text handler named main with file /tmp/a.log gives: a text handler "main"
  // writing to /tmp/a.log (switched off: it writes nothing).
  std::string text = phrase.Kind;
  if (!AHandler.Name().empty()) text += " \"" + AHandler.Name() + "\"";
  if (!phrase.Action.empty()) text += " " + phrase.Action;
  if (!AHandler.Active()) text += " (switched off: it writes nothing)";
  return text;
}

std::string DescribeConfiguration(const std::string& AFile, const TQLXCustomLogger& ALogger, size_t AFirstAdded,
                                  bool ALoaded) {
  std::error_code unreadable;
  // With the error_code overload, a path that cannot be checked makes exists return false instead
  // of throwing, so it is reported as a missing file.
  if (!std::filesystem::exists(AFile, unreadable))
    return "No configuration file " + AFile + ": the logger keeps its defaults.\n";
  const TQLXLoggerManagedOutputHandlers& handlers = ALogger.ManagedOutputHandlers();
  std::string report = "The configuration file " + AFile;
  // Example: two handlers before the load and four after gives lines for handlers[2] and
  // handlers[3]; an unchanged count gives "adds no handlers".
  if (AFirstAdded >= handlers.size()) {
    report += " adds no handlers.\n";
  } else {
    report += " adds these handlers:\n";
    for (size_t i = AFirstAdded; i < handlers.size(); ++i) report += "  - " + DescribeHandler(*handlers[i]) + "\n";
  }
  if (!ALoaded)
    report += "Loading it stopped at an error (reported next), so the Debug entry is not written.\n";
  else if (!ALogger.LogLevelFilters().Contains(TQLXLoggerLogLevel::Debug))
    report += "Its LogLevelFilters leave out 1 (Debug), so the Debug entry is not written.\n";
  return report;
}

void LoadConfigurationAndReport(TQLXCustomLogger& ALogger, TComponent* AOwner, const std::string& AFile) {
  // Taken before the load so the report can tell the file's handlers from those already there.
  const size_t firstAdded = ALogger.ManagedOutputHandlers().size();
  // Flushed at once: the error of a failed load follows on standard error.
  const auto report = [&](bool ALoaded) {
    if (ReportRequested()) std::cout << DescribeConfiguration(AFile, ALogger, firstAdded, ALoaded) << std::flush;
  };
  try {
    ALogger.LoadConfigurationFromFile(AOwner, AFile);
  } catch (...) {
    // Printed before rethrowing, so a failed load is still described and the caller still receives
    // the original exception.
    report(false);
    throw;
  }
  report(true);
}

}  // namespace didu
