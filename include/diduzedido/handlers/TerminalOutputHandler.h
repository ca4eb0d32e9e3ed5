// TQLXLoggerTerminalOutputHandler: writes one UTF-8 line per entry to standard error (or
// standard output), coloured by the entry's colour with 24-bit ANSI sequences when the
// stream is a terminal. On a terminal, what the logged text holds that the terminal would
// obey is shown as text instead: C0 controls in caret notation (^[, ^M, ^?), C1 controls
// and the bidirectional overrides and isolates (U+202A..U+202E, U+2066..U+2069) as
// \u009B, \u202E, and bytes that are no well-formed UTF-8 as \x9B; tabs, line feeds and
// CR LF pairs pass. A pipe whose reader has gone raises EOSError (EPIPE), never SIGPIPE.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <diduzedido/handlers/BaseOutputHandler.h>

namespace didu {

// When the lines carry colour sequences. Auto colours a terminal unless the NO_COLOR
// environment variable is set to a non-empty value (no-color.org) or TERM is "dumb".
enum class TQLXLoggerTerminalColorMode : uint8_t { tcmAuto, tcmAlways, tcmNever };

class TQLXLoggerTerminalOutputHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // Standard error, automatic colour, HTML mark-up stripped.
  TQLXLoggerTerminalOutputHandler();
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerTerminalOutputHandler() override { FinishAsynchronousWriting(); }

  // A configuration keeps both, the colour mode as its ordinal; missing or unknown values
  // read as the defaults (standard error, tcmAuto).
  bool UseStandardOutput() const noexcept { return FUseStandardOutput.load(std::memory_order_relaxed); }
  void SetUseStandardOutput(bool AValue) noexcept { FUseStandardOutput.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerTerminalColorMode ColorMode() const noexcept { return FColorMode.load(std::memory_order_relaxed); }
  void SetColorMode(TQLXLoggerTerminalColorMode AValue) noexcept {
    FColorMode.store(AValue, std::memory_order_relaxed);
  }

 protected:
  // One write(2) of GetOutputText (continued when the stream takes less); raises EOSError
  // when the stream refuses it, EPIPE's for a pipe nobody reads any more.
  void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) override;
  // The bytes of one entry as they go to the stream: colour sequences, the line with
  // LF, control characters (7-bit, 8-bit, bidirectional) and ill-formed UTF-8 shown as
  // text on a terminal. Valid until the next entry.
  const std::string& GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation);

 private:
  // What LogOutput needs to know of ADescriptor, standard output when AStandardOutput.
  uint8_t StreamTraits(int ADescriptor, bool AStandardOutput) noexcept;

  std::atomic<bool> FUseStandardOutput{false};
  std::atomic<TQLXLoggerTerminalColorMode> FColorMode{TQLXLoggerTerminalColorMode::tcmAuto};
  // Whether the stream is a terminal and NO_COLOR (or TERM=dumb) is set, looked up by the
  // first entry after construction or a change of stream, not per entry, with the stream
  // they were looked up for.
  std::atomic<uint8_t> FStreamTraits{0};
  // Reused from entry to entry (under the handler's lock): the assembled line, the bytes
  // written.
  std::string FLine;
  std::string FText;
  // The stream FText was made for.
  int FTextDescriptor = 2;
};

}  // namespace didu
