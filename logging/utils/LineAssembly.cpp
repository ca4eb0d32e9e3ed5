// Log line assembly of TQLXLoggerUtils: the selected rendered pieces of an entry joined
// into the one plain line that the text-file, console and plain HTML outputs share.
#include <algorithm>
#include <cstddef>
#include <string>

#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Utf16.h"

namespace didu {

namespace {

constexpr size_t kBlanksPerIndentLevel = 3;

struct TRenderedPiece {
  TQLXLoggerOutput Output;
  std::string TQLXLoggerOutputInformation::*Text;
};

// The order of the output enumeration, not the order of the record's fields. The type
// piece closes the line and is the only one without a delimiter after it.
constexpr TRenderedPiece kPiecesInLineOrder[] = {
    {TQLXLoggerOutput::loTimeStamp, &TQLXLoggerOutputInformation::TimeStampOutput},
    {TQLXLoggerOutput::loProcessID, &TQLXLoggerOutputInformation::ProcessIDOutput},
    {TQLXLoggerOutput::loThreadID, &TQLXLoggerOutputInformation::ThreadIDOutput},
    {TQLXLoggerOutput::loMemoryUsage, &TQLXLoggerOutputInformation::MemoryUsageOutput},
    {TQLXLoggerOutput::loLogLevel, &TQLXLoggerOutputInformation::LogLevelOutput},
    {TQLXLoggerOutput::loName, &TQLXLoggerOutputInformation::NameOutput},
    {TQLXLoggerOutput::loValue, &TQLXLoggerOutputInformation::ValueOutput},
    {TQLXLoggerOutput::loType, &TQLXLoggerOutputInformation::TypeOutput},
};

size_t IndentWidth(int32_t AIndent) { return AIndent > 0 ? static_cast<size_t>(AIndent) * kBlanksPerIndentLevel : 0; }

bool IsLastPiece(const TRenderedPiece& APiece) { return APiece.Output == TQLXLoggerOutput::loType; }

// The delimiter's UTF-8 bytes in ABuffer; a lone surrogate cannot stand in UTF-8 text and
// becomes U+FFFD.
std::string_view DelimiterText(char16_t ADelimiter, char (&ABuffer)[4]) {
  if (ADelimiter == u'\0') return {};
  std::string text;  // at most three bytes: stays in the string's own small buffer
  AppendUtf8(text, ADelimiter);
  const size_t size = text.copy(ABuffer, sizeof ABuffer);
  return std::string_view(ABuffer, size);
}

}  // namespace

std::string TQLXLoggerUtils::GetIndent(int32_t AIndent) { return std::string(IndentWidth(AIndent), ' '); }

std::string TQLXLoggerUtils::GetConcatenatedLogMessage(const TQLXLoggerOutputInformation& AOutputInformation,
                                                       bool AIndent, char16_t ADelimiter) {
  std::string line;
  AssembleLogLine(line, AOutputInformation, AIndent, ADelimiter);
  return line;
}

void TQLXLoggerUtils::AssembleLogLine(std::string& ALine, const TQLXLoggerOutputInformation& AOutputInformation,
                                      bool AIndent, char16_t ADelimiter) {
  char delimiterBytes[4];
  const std::string_view delimiter = DelimiterText(ADelimiter, delimiterBytes);
  const TQLXLoggerOutputs selected = AOutputInformation.Outputs;
  const size_t indentWidth = AIndent ? IndentWidth(AOutputInformation.Indent) : 0;

  // This runs for every entry: size the line first, then copy each piece straight into
  // place, so the line costs one allocation at most and no per-append bookkeeping.
  size_t length = indentWidth;
  for (const TRenderedPiece& piece : kPiecesInLineOrder) {
    if (!selected.Contains(piece.Output)) continue;
    length += (AOutputInformation.*piece.Text).size();
    if (!IsLastPiece(piece)) length += delimiter.size();
  }

  ALine.resize(length);
  char* out = std::fill_n(ALine.data(), indentWidth, ' ');
  // A selected piece keeps its delimiter even when its text is empty.
  for (const TRenderedPiece& piece : kPiecesInLineOrder) {
    if (!selected.Contains(piece.Output)) continue;
    const std::string& text = AOutputInformation.*piece.Text;
    out = std::copy(text.begin(), text.end(), out);
    if (!IsLastPiece(piece)) out = std::copy(delimiter.begin(), delimiter.end(), out);
  }
}

}  // namespace didu
