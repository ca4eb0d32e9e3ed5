// TQLXLoggerUtils: the static utility class of the logger. Its operations are defined one
// concern per file: Stopwatch.cpp, Probes.cpp, MemoryProbe.cpp, SystemInformation.cpp,
// Encodings.cpp, Files.cpp, OutputTargets.cpp, Resources.cpp, StripHtml.cpp, LineAssembly.cpp,
// HtmlRendering.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

using TBytes = std::vector<uint8_t>;

class TQLXLoggerUtils {
 public:
  TQLXLoggerUtils() = delete;

  // Stopwatch: one per process, shared by every logger and thread.
  static void StartTimer();
  static bool IsTimerRunning();
  static int64_t GetTimer(TQLXLoggerTimerMode AMode);
  static int64_t StopTimer(TQLXLoggerTimerMode AMode);

  // Environment probes.
  static uint32_t GetThreadID();
  static uint32_t GetProcessID();
  static uint32_t GetMemoryUsage();
  static std::string GetSystemInformation();
  static std::string GetCurrentLangID();
  static std::string GetIPAddress();

  // Log line assembly.
  static std::string GetConcatenatedLogMessage(const TQLXLoggerOutputInformation& AOutputInformation, bool AIndent,
                                               char16_t ADelimiter);
  static std::string GetIndent(int32_t AIndent);
  // The same line written over ALine, whose buffer a handler reuses from entry to entry.
  static void AssembleLogLine(std::string& ALine, const TQLXLoggerOutputInformation& AOutputInformation, bool AIndent,
                              char16_t ADelimiter);

  // Binary payload encodings.
  static std::string ExtractPicture(std::string_view AValue);
  // Widths below 2 raise EArgumentOutOfRangeException; a group whose first two characters
  // are not hexadecimal digits raises EConvertError "'$xy' is not a valid integer value".
  static TBytes HexStrToBytes(std::string_view AValue, int32_t ADigits);
  static std::unique_ptr<TMemoryStream> HexStringToByteStream(std::string_view AValue, int32_t ADigits);
  static std::string Encode64Bytes(const TBytes& AValue);
  // Blanks and line breaks are skipped and missing padding is accepted; any other character
  // outside the alphabet, misplaced padding or text after it raises EConvertError.
  static TBytes Decode64Bytes(std::string_view AValue);
  static std::string Encode64String(std::string_view AValue);
  static std::string Decode64String(std::string_view AValue);
  static std::string IntToBinByte(uint8_t AValue, int32_t ADecimals);

  // Files, resources and the debug-output channel.
  static void AppendStream(const std::string& AFileName, TStringStream& AStream);
  static std::string GetDefaultOutputFileName();
  static void LogToConsole(std::string_view AValue);
  // Appends this platform's folder separator "/" unless the name is empty or already ends
  // in "/" or "\\".
  static std::string AddBackslash(std::string_view AValue);
  static std::unique_ptr<TStream> GetResourceStream(std::string_view AResourceName);
  static std::string GetResourceString(std::string_view AResourcename);
  static void CreateFileFromResource(const std::string& AFileName, std::string_view AResourceName);
  static void ReplaceTextInFile(const std::string& AFileName, std::string_view AText, std::string_view AReplaceText);

  // HTML rendering. "#RRGGBB" from the low 24 bits of an $AARRGGBB colour.
  static std::string ColorToHTML(uint32_t AValue);
  // One entry as a <pre> block (ohmPlain) or as the lines of an open table row (ohmTable,
  // ohmTableFilter), each optionally wrapped as a call w("...");. The entry's texts keep
  // their mark-up, but none can reach past its cell or block: a comment, a raw-text or
  // document-level element (script, style, textarea, meta ...), a table tag and an
  // unclosed tag are shown as text. Quotes are not escaped for the script string. Errors
  // of the picture conversion propagate; an unknown mode gives empty text.
  static std::string GetHTMLFormattedMessage(const TQLXLoggerOutputInformation& AOutputInformation,
                                             TQLXLoggerHTMLOutputHandlerMode AMode, bool AApplyOutputParameters,
                                             bool ADocumentWrite, bool AEven);

  // HTML stripping.
  static std::string StripHTML(std::string_view AValue);
  // The same text written over AResult, which must not hold AValue.
  static void StripHTMLInto(std::string_view AValue, std::string& AResult);
};

}  // namespace didu
