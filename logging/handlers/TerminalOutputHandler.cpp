#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/handlers/TerminalOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/PosixFile.h"
#include "rtl/Utf16.h"

namespace didu {
namespace {

constexpr std::string_view kColorReset = "\x1b[0m";

// The bits of FStreamTraits; none set means not looked up yet.
enum TStreamTraits : uint8_t {
  stUnknown = 0,
  stKnown = 1,
  stTerminal = 2,
  stNoColor = 4,
  stStandardOutput = 8,
  stMayRaiseSigPipe = 16
};

// NO_COLOR set to anything (no-color.org), or a terminal that says it has no escape
// sequences at all (TERM=dumb, as Emacs' shell buffers and many editors' consoles set).
bool NoColorRequested() noexcept {
  const char* value = std::getenv("NO_COLOR");
  const char* terminal = std::getenv("TERM");
  return (value != nullptr && *value != '\0') || (terminal != nullptr && std::strcmp(terminal, "dumb") == 0);
}

void AppendDecimal(std::string& AText, uint32_t AValue) {
  char digits[4];
  const auto result = std::to_chars(digits, digits + sizeof digits, AValue);
  AText.append(digits, result.ptr);
}

// ESC[38;2;R;G;Bm from the low 24 bits of an $AARRGGBB colour.
void AppendForeground(std::string& AText, uint32_t AColor) {
  AText += "\x1b[38;2;";
  AppendDecimal(AText, (AColor >> 16) & 0xFF);
  AText += ';';
  AppendDecimal(AText, (AColor >> 8) & 0xFF);
  AText += ';';
  AppendDecimal(AText, AColor & 0xFF);
  AText += 'm';
}

bool ColorsStream(TQLXLoggerTerminalColorMode AMode, uint8_t ATraits) noexcept {
  switch (AMode) {
    case TQLXLoggerTerminalColorMode::tcmAuto: return (ATraits & stTerminal) != 0 && (ATraits & stNoColor) == 0;
    case TQLXLoggerTerminalColorMode::tcmAlways: return true;
    case TQLXLoggerTerminalColorMode::tcmNever: return false;
  }
  return false;
}

// Bytes copied to a terminal as they are: printable ASCII, the tab and the line feed.
bool PassesAsIs(unsigned char AByte) noexcept {
  return (AByte >= 0x20 && AByte < 0x7F) || AByte == '\t' || AByte == '\n';
}

// Characters a terminal obeys or that reorder what it shows, beyond the 7-bit controls:
// the C1 controls (U+009B is CSI, U+009D OSC, U+009C ST, as ESC [, ESC ] and ESC \ are),
// and the bidirectional embeddings, overrides and isolates, which make a line read
// otherwise than its bytes (U+202A..U+202E, U+2066..U+2069).
bool IsHiddenControl(char32_t ACodePoint) noexcept {
  return (ACodePoint >= 0x80 && ACodePoint <= 0x9F) || (ACodePoint >= 0x202A && ACodePoint <= 0x202E) ||
         (ACodePoint >= 0x2066 && ACodePoint <= 0x2069);
}

// "\xNN" or "\uNNNN": APrefix and ADigits upper-case hexadecimal digits of AValue.
void AppendHexEscape(std::string& AText, std::string_view APrefix, uint32_t AValue, int ADigits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  AText += APrefix;
  for (int shift = (ADigits - 1) * 4; shift >= 0; shift -= 4) AText += kHex[(AValue >> shift) & 0xF];
}

// A logged value must not be able to drive the terminal (move the cursor, rewrite the
// title, hide the line, reorder what it shows): what a terminal would obey is shown as text
// instead of being sent to it. 7-bit controls in caret notation, as cat -v does (ESC is
// ^[, DEL ^?); the 8-bit ones and the bidirectional controls as \u009B; a byte that is no
// part of well-formed UTF-8 as \x9B, since some terminals take a lone 0x80..0x9F byte for
// a C1 control and a lenient decoder may read an overlong form as one. So only
// well-formed UTF-8 reaches the terminal. Tabs, line feeds and the carriage return of a
// CR LF pair go through, so multi-line values keep their shape.
void AppendShowingControls(std::string& AText, std::string_view ALine) {
  size_t pos = 0;
  while (pos < ALine.size()) {
    size_t run = pos;
    while (run < ALine.size() && PassesAsIs(static_cast<unsigned char>(ALine[run]))) ++run;
    AText.append(ALine, pos, run - pos);
    pos = run;
    if (pos == ALine.size()) break;
    const auto byte = static_cast<unsigned char>(ALine[pos]);
    if (byte < 0x80) {
      if (byte == '\r' && pos + 1 < ALine.size() && ALine[pos + 1] == '\n') {
        AText += '\r';
      } else {
        AText += '^';
        AText += static_cast<char>(byte ^ 0x40);
      }
      ++pos;
      continue;
    }
    size_t next = pos;
    const char32_t codePoint = DecodeUtf8(ALine, next);
    // A well-formed sequence from a byte of 0x80 up is at least two bytes long.
    if (next == pos + 1)
      AppendHexEscape(AText, "\\x", byte, 2);
    else if (IsHiddenControl(codePoint))
      AppendHexEscape(AText, "\\u", static_cast<uint32_t>(codePoint), 4);
    else
      AText.append(ALine, pos, next - pos);
    pos = next;
  }
}

}  // namespace

TQLXLoggerTerminalOutputHandler::TQLXLoggerTerminalOutputHandler() { SetStripHtml(true); }

uint8_t TQLXLoggerTerminalOutputHandler::StreamTraits(int ADescriptor, bool AStandardOutput) noexcept {
  uint8_t traits = FStreamTraits.load(std::memory_order_relaxed);
  if (traits != stUnknown && ((traits & stStandardOutput) != 0) == AStandardOutput) return traits;
  traits = stKnown;
  if (AStandardOutput) traits |= stStandardOutput;
  if (::isatty(ADescriptor) == 1) traits |= stTerminal;
  if (MayRaiseSigPipe(ADescriptor)) traits |= stMayRaiseSigPipe;
  if (NoColorRequested()) traits |= stNoColor;
  FStreamTraits.store(traits, std::memory_order_relaxed);
  return traits;
}

// The buffers are reused from entry to entry: LogOutput runs under the handler's lock.
const std::string& TQLXLoggerTerminalOutputHandler::GetOutputText(
    const TQLXLoggerOutputInformation& AOutputInformation) {
  TQLXLoggerUtils::AssembleLogLine(FLine, AOutputInformation, true, u'\0');
  const std::string line = DoStripHtml(FLine);
  const bool standardOutput = UseStandardOutput();
  FTextDescriptor = standardOutput ? STDOUT_FILENO : STDERR_FILENO;
  const uint8_t traits = StreamTraits(FTextDescriptor, standardOutput);
  const bool terminal = (traits & stTerminal) != 0;
  const uint32_t color = AOutputInformation.OutputParameters.Color;
  // An entry without a colour (Info) is written in the terminal's own colour.
  const bool colored = color != 0 && ApplyOutputParameters() && ColorsStream(ColorMode(), traits);

  FText.clear();
  if (colored) AppendForeground(FText, color);
  if (terminal)
    AppendShowingControls(FText, line);
  else
    FText += line;
  if (colored) FText += kColorReset;
  FText += '\n';
  return FText;
}

// The whole line with one call; a terminal or pipe may take less at once, or be
// interrupted by a signal, and WriteAll sends the rest. A pipe whose reader has gone
// (prog | head) answers EPIPE, raised here, and never ends the process with SIGPIPE.
void TQLXLoggerTerminalOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  const std::string& text = GetOutputText(AOutputInformation);
  // Only a pipe or socket needs SIGPIPE held off, which costs two system calls per write.
  const TSigPipe sigPipe = (FStreamTraits.load(std::memory_order_relaxed) & stMayRaiseSigPipe) != 0
                               ? TSigPipe::Possible
                               : TSigPipe::Impossible;
  if (const int error = WriteAll(FTextDescriptor, text.data(), text.size(), nullptr, sigPipe)) RaiseLastOSError(error);
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(TerminalOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerTerminalOutputHandler;
  ReflectEnum<TQLXLoggerTerminalColorMode>("TQLXLoggerTerminalColorMode", {"tcmAuto", "tcmAlways", "tcmNever"});
  ReflectClass<THandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerTerminalOutputHandler")
      .Constructor<>()
      .Published("UseStandardOutput", &THandler::UseStandardOutput, &THandler::SetUseStandardOutput)
      .StoredAs<TQLXLoggerHandlerSetting>(TQLXLoggerHandlerSettingRules{.Missing = TValue(false)})
      .Published("ColorMode", &THandler::ColorMode, &THandler::SetColorMode)
      .StoredAs<TQLXLoggerHandlerSetting>(
          TQLXLoggerHandlerSettingRules{.Missing = TValue(TQLXLoggerTerminalColorMode::tcmAuto)});
  RegisterClass(TypeInfoOf<THandler>());
}
