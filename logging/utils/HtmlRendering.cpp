// HTML rendering of TQLXLoggerUtils: one entry as a preformatted block or as the lines of
// an open table row, with a picture carried in the text turned into an inline image. The
// entry's texts keep their mark-up, but each enters its cell (or block) through
// AppendCellMarkup, so none can reach past it; quotes are not escaped for w("...").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/ReplaceAll.h"
#include "rtl/Utf16.h"
#include "utils/HtmlCell.h"
#include "utils/PictureMarkers.h"

namespace didu {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int64_t kIndentPaddingPixels = 15;

// ---------------------------------------------------------------------------------------
// Line breaks

// An upper bound of what AMsg's line breaks add once they are ALineBreak, for sizing the
// result up front.
size_t LineBreakGrowth(std::string_view AMsg, std::string_view ALineBreak) {
  const auto breaks =
      static_cast<size_t>(std::count_if(AMsg.begin(), AMsg.end(), [](char c) { return c == '\r' || c == '\n'; }));
  return breaks * ALineBreak.size();
}

// ---------------------------------------------------------------------------------------
// Pictures

bool AsksForHexadecimal(std::string_view AFormat) { return AsciiUpper(AFormat).find("HEX") != std::string::npos; }

// Exactly the picture's bytes: hexadecimal text is decoded pair by pair, 8-bit text goes
// back through the code page it was written in.
TBytes PictureBytes(const std::string& APicture, std::string_view AFormat) {
  if (AsksForHexadecimal(AFormat)) return TQLXLoggerUtils::HexStringToByteStream(APicture, 2)->Bytes();
  const std::string eightBit = Utf8ToAnsi(APicture);
  return TBytes(eightBit.begin(), eightBit.end());
}

std::string ImageElement(const TBytes& ABytes) {
  const std::string base64 = TQLXLoggerUtils::Encode64Bytes(ABytes);
  std::string image;
  image.reserve(base64.size() + 40);
  image += "<img src='data:image/png;base64,";
  image += base64;
  image += "'/>";
  return image;
}

// AText with every copy of its first picture, markers included, replaced by an image;
// nothing when AText carries no picture.
std::optional<std::string> WithPictureAsImage(std::string_view AText, std::string_view AFormat) {
  const std::string picture = TQLXLoggerUtils::ExtractPicture(AText);
  if (picture.empty()) return std::nullopt;
  std::string marked;
  marked.reserve(kBeginPicture.size() + picture.size() + kEndPicture.size());
  marked += kBeginPicture;
  marked += picture;
  marked += kEndPicture;
  return ReplaceAll(std::string(AText), marked, ImageElement(PictureBytes(picture, AFormat)));
}

// ---------------------------------------------------------------------------------------
// Fragment framing

struct TWrapping {
  std::string_view Open;
  std::string_view Close;
};

// As a call of the page's script function w, the fragment being its string argument.
TWrapping WrappingFor(bool ADocumentWrite) {
  if (ADocumentWrite) return {"w(\"", "\");"};
  return {};
}

// The colour as a style declaration, so that a cell with a style of its own can hold both
// in one attribute: browsers keep only the first of two style attributes.
std::string ColourDeclaration(const TQLXLoggerOutputInformation& AOutputInformation, bool AApplyOutputParameters) {
  const uint32_t colour = AOutputInformation.OutputParameters.Color;
  if (!AApplyOutputParameters || colour == 0) return {};
  return "color:" + TQLXLoggerUtils::ColorToHTML(colour);
}

std::string StyleAttribute(std::string_view ADeclarations) {
  if (ADeclarations.empty()) return {};
  return " style='" + std::string(ADeclarations) + "'";
}

void Append(std::string& ATarget, std::initializer_list<std::string_view> AParts) {
  for (const std::string_view part : AParts) ATarget += part;
}

// ---------------------------------------------------------------------------------------
// Plain mode

std::string PlainBlock(const TQLXLoggerOutputInformation& AOutputInformation, std::string_view AStyle,
                       TWrapping AWrapping) {
  constexpr std::string_view kEscapedLineBreak = "\\n";
  std::string line = TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0');
  if (std::optional<std::string> withImage = WithPictureAsImage(line, AOutputInformation.Format))
    line = std::move(*withImage);

  std::string block;
  block.reserve(AWrapping.Open.size() + AStyle.size() + line.size() + LineBreakGrowth(line, kEscapedLineBreak) +
                AWrapping.Close.size() + 16);
  Append(block, {AWrapping.Open, "<pre", AStyle, ">"});
  AppendCellMarkup(line, kEscapedLineBreak, block);
  Append(block, {"</pre>", AWrapping.Close});
  return block;
}

// ---------------------------------------------------------------------------------------
// Table modes

const std::string& PieceText(const TQLXLoggerOutputInformation& AOutputInformation, TQLXLoggerOutput AOutput) {
  switch (AOutput) {
    case TQLXLoggerOutput::loTimeStamp: return AOutputInformation.TimeStampOutput;
    case TQLXLoggerOutput::loProcessID: return AOutputInformation.ProcessIDOutput;
    case TQLXLoggerOutput::loThreadID: return AOutputInformation.ThreadIDOutput;
    case TQLXLoggerOutput::loMemoryUsage: return AOutputInformation.MemoryUsageOutput;
    case TQLXLoggerOutput::loLogLevel: return AOutputInformation.LogLevelOutput;
    case TQLXLoggerOutput::loName: return AOutputInformation.NameOutput;
    case TQLXLoggerOutput::loValue: return AOutputInformation.ValueOutput;
    case TQLXLoggerOutput::loType: break;
  }
  return AOutputInformation.TypeOutput;
}

// Writes one row, a line per fragment, each line framed by the wrapping. The row is left
// open: the page that collects the rows closes it.
class TTableRowWriter {
 public:
  TTableRowWriter(const TQLXLoggerOutputInformation& AOutputInformation, TQLXLoggerHTMLOutputHandlerMode AMode,
                  std::string_view AColour, TWrapping AWrapping)
      : FInfo(AOutputInformation),
        FMode(AMode),
        FColour(AColour),
        FStyle(StyleAttribute(AColour)),
        FWrapping(AWrapping) {}

  std::string Write(bool AEven) {
    std::optional<std::string> withImage = WithPictureAsImage(FInfo.ValueOutput, FInfo.Format);
    const std::string_view value = withImage ? std::string_view(*withImage) : std::string_view(FInfo.ValueOutput);
    FRow.reserve(EstimatedSize(value));

    RowStart(AEven);
    Line({"<td></td>"});
    for (uint8_t ordinal = 0; ordinal < 8; ++ordinal) {
      const auto output = static_cast<TQLXLoggerOutput>(ordinal);
      if (FInfo.Outputs.Contains(output)) Cell(output, value);
    }
    return std::move(FRow);
  }

 private:
  // Every fixed text of a line is shorter than this; the pieces are added on top.
  static constexpr size_t kLongestFixedLine = 128;
  static constexpr size_t kMostLines = 10;
  static constexpr std::string_view kCellLineBreak = "<br>";

  size_t EstimatedSize(std::string_view AValue) const {
    size_t pieces = FInfo.ID.size() + AValue.size() + LineBreakGrowth(AValue, kCellLineBreak);
    for (uint8_t ordinal = 0; ordinal < 8; ++ordinal)
      pieces += PieceText(FInfo, static_cast<TQLXLoggerOutput>(ordinal)).size();
    const size_t perLine = FWrapping.Open.size() + FWrapping.Close.size() + kLineEnd.size() + FStyle.size();
    return pieces + kMostLines * (perLine + kLongestFixedLine);
  }

  // Unfiltered tables start with the member rows of an object hidden.
  std::string_view HiddenStyle() const {
    const bool hidden = FInfo.Indent > 0 && FMode == TQLXLoggerHTMLOutputHandlerMode::ohmTable;
    return hidden ? " style='display: none;'" : "";
  }

  void RowStart(bool AEven) {
    if (AEven)
      Line({"<tr id='", FInfo.ID, "' class='even'", HiddenStyle(), " style='margin-left:20px;'>"});
    else
      Line({"<tr id='", FInfo.ID, "'", HiddenStyle(), ">"});
  }

  void Cell(TQLXLoggerOutput AOutput, std::string_view AValue) {
    switch (AOutput) {
      case TQLXLoggerOutput::loLogLevel: LevelCell(); break;
      case TQLXLoggerOutput::loValue: ValueCell(AValue); break;
      default: PieceCell(PieceText(FInfo, AOutput));
    }
  }

  void PieceCell(std::string_view APiece) {
    BeginLine();
    Append(FRow, {"<td><div class='loggercontent'", FStyle, ">"});
    AppendCellMarkup(APiece, kCellLineBreak, FRow);
    FRow += "</div></td>";
    EndLine();
  }

  // Styled by the page's class for the level, never by the entry colour.
  void LevelCell() {
    if (FInfo.LogLevel == TQLXLoggerLogLevel::All) {
      Line({"<td></td>"});
      return;
    }
    const std::string_view name = ToString(FInfo.LogLevel);
    Line({"<td><div class='logger", AsciiLower(name), "'>", name, "</div></td>"});
  }

  // The padding joins the colour in the one style attribute; the product is taken in 64
  // bits so no indent depth can overflow it.
  void ValueCell(std::string_view AValue) {
    const std::string padding = std::to_string(int64_t{FInfo.Indent} * kIndentPaddingPixels);
    const std::string_view separator = FColour.empty() ? "" : ";";
    BeginLine();
    Append(FRow, {"<td><div class='loggercontent' style='", FColour, separator, "padding-left:", padding, "px'>"});
    AppendCellMarkup(AValue, kCellLineBreak, FRow);
    FRow += "</div></td>";
    EndLine();
  }

  void Line(std::initializer_list<std::string_view> AFragment) {
    BeginLine();
    Append(FRow, AFragment);
    EndLine();
  }

  void BeginLine() { FRow += FWrapping.Open; }
  void EndLine() { Append(FRow, {FWrapping.Close, kLineEnd}); }

  const TQLXLoggerOutputInformation& FInfo;
  TQLXLoggerHTMLOutputHandlerMode FMode;
  std::string_view FColour;
  std::string FStyle;
  TWrapping FWrapping;
  std::string FRow;
};

}  // namespace

std::string TQLXLoggerUtils::ColorToHTML(uint32_t AValue) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  char html[7] = {'#'};
  for (int digit = 1, shift = 20; shift >= 0; ++digit, shift -= 4) html[digit] = kHexDigits[(AValue >> shift) & 0xF];
  return std::string(html, sizeof(html));
}

std::string TQLXLoggerUtils::GetHTMLFormattedMessage(const TQLXLoggerOutputInformation& AOutputInformation,
                                                     TQLXLoggerHTMLOutputHandlerMode AMode, bool AApplyOutputParameters,
                                                     bool ADocumentWrite, bool AEven) {
  const TWrapping wrapping = WrappingFor(ADocumentWrite);
  const std::string colour = ColourDeclaration(AOutputInformation, AApplyOutputParameters);
  switch (AMode) {
    case TQLXLoggerHTMLOutputHandlerMode::ohmPlain:
      return PlainBlock(AOutputInformation, StyleAttribute(colour), wrapping);
    case TQLXLoggerHTMLOutputHandlerMode::ohmTable:
    case TQLXLoggerHTMLOutputHandlerMode::ohmTableFilter:
      return TTableRowWriter(AOutputInformation, AMode, colour, wrapping).Write(AEven);
  }
  return {};
}

}  // namespace didu
