#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include <diduzedido/handlers/TerminalOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/HandlerSections.h"
#include "rtl/BuiltInTypes.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"

namespace didu {
namespace {

constexpr std::string_view kUseStandardOutputName = "UseStandardOutput";
constexpr std::string_view kColorModeName = "ColorMode";
constexpr std::string_view kColorReset = "\x1b[0m";

// The bits of FStreamTraits; none set means not looked up yet.
enum TStreamTraits : uint8_t { stUnknown = 0, stKnown = 1, stTerminal = 2, stNoColor = 4, stStandardOutput = 8 };

bool NoColorRequested() noexcept {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

TQLXLoggerTerminalColorMode ColorModeOf(int32_t AOrdinal) noexcept {
  if (AOrdinal < 0 || AOrdinal > static_cast<int32_t>(TQLXLoggerTerminalColorMode::tcmNever))
    return TQLXLoggerTerminalColorMode::tcmAuto;
  return static_cast<TQLXLoggerTerminalColorMode>(AOrdinal);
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

bool IsControl(unsigned char AChar) noexcept {
  return (AChar < 0x20 && AChar != '\t' && AChar != '\n') || AChar == 0x7F;
}

// A logged value must not be able to drive the terminal (move the cursor, rewrite the
// title, hide the line): its control characters are shown in caret notation, as cat -v
// does, instead of being sent to the terminal. Tabs, line feeds and the carriage return
// of a CR LF pair go through, so multi-line values keep their shape.
void AppendShowingControls(std::string& AText, std::string_view ALine) {
  for (size_t i = 0; i < ALine.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ALine[i]);
    const bool lineEnd = byte == '\r' && i + 1 < ALine.size() && ALine[i + 1] == '\n';
    if (!IsControl(byte) || lineEnd) {
      AText += ALine[i];
      continue;
    }
    AText += '^';
    AText += static_cast<char>(byte ^ 0x40);
  }
}

// The whole line with one call; a terminal or pipe may take less at once, or be
// interrupted by a signal, and the rest follows.
void WriteAll(int ADescriptor, std::string_view AText) {
  while (!AText.empty()) {
    const ssize_t written = ::write(ADescriptor, AText.data(), AText.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError(errno);
    }
    AText.remove_prefix(static_cast<size_t>(written));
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

void TQLXLoggerTerminalOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  const std::string& text = GetOutputText(AOutputInformation);
  WriteAll(FTextDescriptor, text);
}

void TQLXLoggerTerminalOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::WriteValuesToFile(AIniFile, ASection);
  AIniFile.WriteBool(ASection, kUseStandardOutputName, UseStandardOutput());
  AIniFile.WriteInteger(ASection, kColorModeName, static_cast<int32_t>(ColorMode()));
}

void TQLXLoggerTerminalOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::ReadValuesFromFile(AIniFile, ASection);
  SetUseStandardOutput(AIniFile.ReadBool(ASection, kUseStandardOutputName, false));
  SetColorMode(ColorModeOf(AIniFile.ReadInteger(ASection, kColorModeName, 0)));
}

void TQLXLoggerTerminalOutputHandler::WriteValuesToRegistry(TRegistry& ARegistry) {
  TQLXLoggerBaseOutputHandler::WriteValuesToRegistry(ARegistry);
  ARegistry.WriteBool(kUseStandardOutputName, UseStandardOutput());
  ARegistry.WriteInteger(kColorModeName, static_cast<int32_t>(ColorMode()));
}

// Keys saved before these settings existed lack them: the defaults stand in.
void TQLXLoggerTerminalOutputHandler::ReadValuesFromRegistry(TRegistry& ARegistry) {
  TQLXLoggerBaseOutputHandler::ReadValuesFromRegistry(ARegistry);
  SetUseStandardOutput(ARegistry.ValueExists(kUseStandardOutputName) && ARegistry.ReadBool(kUseStandardOutputName));
  SetColorMode(ColorModeOf(ARegistry.ValueExists(kColorModeName) ? ARegistry.ReadInteger(kColorModeName) : 0));
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(TerminalOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerTerminalOutputHandler;
  ReflectEnum<TQLXLoggerTerminalColorMode>("TQLXLoggerTerminalColorMode", {"tcmAuto", "tcmAlways", "tcmNever"});
  ReflectClass<THandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerTerminalOutputHandler")
      .Constructor<>()
      .Published("UseStandardOutput", &THandler::UseStandardOutput, &THandler::SetUseStandardOutput)
      .Published("ColorMode", &THandler::ColorMode, &THandler::SetColorMode);
  RegisterClass(TypeInfoOf<THandler>());
}
