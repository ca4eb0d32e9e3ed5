/*
 * Parses INI text into a leading unnamed block plus one section per header line, each line keeping
 * its exact text along with where its trimmed name and value sit in that text, so Serialize gives
 * back untouched lines byte for byte. Sections are found through FSectionIndex by folded name.
 * Keys in a section are scanned until more than kScannedLines lines lead up to its last key; after
 * that the section's own Keys index takes over. Changes rewrite or insert single lines. InsertLine
 * updates Keys as it goes, while deletions rebuild the indexes with IndexKeys or IndexSections
 * because erasing shifts every later position.
 */
#include "rtl/IniDocument.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/CaseFolding.h"

namespace didu {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Ctrl-Z counts as a blank because old editors ended text files with it.
bool IsBlank(char AChar) {
  return AChar == ' ' || AChar == '\t' || AChar == '\v' || AChar == '\f' || AChar == '\r' || AChar == '\x1A';
}

// This only narrows the view and copies nothing; an all-blank text becomes empty.
std::string_view TrimBlanks(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

bool IsQuoted(std::string_view AValue) {
  // A lone quote character is left alone because of the size test, while a pair with nothing
  // inside unquotes to empty; the last character must match the first, so 'x" is kept whole.
  return AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') && AValue.back() == AValue.front();
}

std::string_view Unquote(std::string_view AValue) {
  return IsQuoted(AValue) ? AValue.substr(1, AValue.size() - 2) : AValue;
}

// The text that reads back as AValue: quoted when trimming or unquoting would change it.
std::string EncodeValue(std::string_view AValue) {
  // For example, " a" is stored as "\" a\"" because trimming would drop its leading space, and 'x'
  // is wrapped in double quotes so that unquoting removes only the outer pair; an empty value and
  // "a b" are written bare.
  const bool quote = !AValue.empty() && (IsBlank(AValue.front()) || IsBlank(AValue.back()) || IsQuoted(AValue));
  if (!quote) return std::string(AValue);
  // Built front to back: GCC 12 at -O3 reports a bogus -Wrestrict for a literal + a temporary.
  std::string quoted(1, '"');
  quoted.append(AValue).push_back('"');
  return quoted;
}

// A trimmed line "[...]": the name runs to the last "]".
bool IsSectionHeader(std::string_view ABody) {
  // For "[a]b]" the name is "a]b"; "[a" with no "]" is not a header and falls through to the later
  // cases in ParseLine.
  return !ABody.empty() && ABody.front() == '[' && ABody.rfind(']') != std::string_view::npos;
}

// Lookups trim before folding, so " Name " finds Name.
std::string LookupFold(std::string_view AName) { return FoldNameCase(TrimBlanks(AName)); }

bool HasLineBreak(std::string_view AText) { return AText.find_first_of("\r\n") != std::string_view::npos; }

[[noreturn]] void RaiseUnstorable(std::string_view ATemplate, std::string_view AName) {
  throw EIniFileException(FormatMessage(ATemplate, {AName}));
}

// Names and values that one INI line cannot carry so that they read back unchanged.
void CheckStorable(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  // A line break would split the line. A key holding "=" would split early at read. A key starting
  // with ";" would read as a comment, and one starting with "[" could read as a header.
  if (ASection.empty() || HasLineBreak(ASection))
    RaiseUnstorable("INI section names must not be empty or hold line breaks: '%s'", ASection);
  if (AKey.empty() || HasLineBreak(AKey) || AKey.find('=') != std::string_view::npos || AKey.front() == '[' ||
      AKey.front() == ';')
    RaiseUnstorable("INI key names must not be empty, hold \"=\" or line breaks, or start with \"[\" or \";\": '%s'",
                    AKey);
  if (HasLineBreak(AValue)) RaiseUnstorable("INI values must not hold line breaks (key '%s')", AKey);
}

}  // namespace

// Stores offsets rather than views because Text moves with the line whenever a vector grows;
// Name() and RawValue() rebuild the views from the offsets. Blank, Comment and Other lines keep
// zero offsets, so their Name() is empty.
TIniDocument::TLine TIniDocument::ParseLine(std::string AText) {
  TLine line;
  line.Text = std::move(AText);
  const std::string_view text = line.Text;
  const std::string_view body = TrimBlanks(text);
  // Beyond what 32-bit offsets reach a line is kept but never read; no file gets there.
  if (body.empty() || text.size() > UINT32_MAX) return line;
  const auto offsetOf = [&](std::string_view APart) { return static_cast<uint32_t>(APart.data() - text.data()); };
  std::string_view name;
  if (IsSectionHeader(body)) {
    line.Kind = TLineKind::Section;
    // For example, the body "[ Main ]" has its last "]" at 7, so substr(1, 6) gives " Main ",
    // which trims to "Main"; "[]" gives an empty name, and AddSection then leaves that section
    // unnamed.
    name = TrimBlanks(body.substr(1, body.rfind(']') - 1));
  } else if (body.front() == ';') {
    line.Kind = TLineKind::Comment;
    return line;
  } else if (const size_t equals = body.find('=');
             equals != std::string_view::npos && !TrimBlanks(body.substr(0, equals)).empty()) {
    line.Kind = TLineKind::Key;
    name = TrimBlanks(body.substr(0, equals));
    // For "k = v" the value view points at "v" inside Text; for "k=" it is empty and sits just
    // past the "=".
    const std::string_view value = TrimBlanks(body.substr(equals + 1));
    line.ValueStart = offsetOf(value);
    line.ValueSize = static_cast<uint32_t>(value.size());
  } else {
    line.Kind = TLineKind::Other;
    return line;
  }
  line.NameStart = offsetOf(name);
  line.NameSize = static_cast<uint32_t>(name.size());
  return line;
}

// ---------------------------------------------------------------------------------------
// Sections and the indexes that find them

namespace {

// Up to this many lines down to its last key a section is scanned; a longer one is indexed.
constexpr size_t kScannedLines = 16;

// Splits lines the same way Parse does. A trailing CR needs no stripping here because TrimBlanks
// treats it as a blank.
size_t CountSectionHeaders(std::string_view AText) {
  size_t count = 0;
  for (size_t start = 0; start < AText.size();) {
    // On the last line find returns npos; clamping it to the size makes start pass the end and the
    // loop stop.
    const size_t end = std::min(AText.find('\n', start), AText.size());
    count += IsSectionHeader(TrimBlanks(AText.substr(start, end - start)));
    start = end + 1;
  }
  return count;
}

}  // namespace

// Supplies the folded name behind a line position to the key index, which refers to keys by
// position.
std::string TIniDocument::TSection::FoldAt(uint32_t ALine) const { return FoldNameCase(Lines[ALine].Name()); }

// Keys of the first block and of "[]" are never looked up, so they are not indexed.
void TIniDocument::TSection::InsertLine(size_t AAt, TLine ALine) {
  const bool indexed = ALine.Kind == TLineKind::Key && Named;
  std::string fold;
  if (indexed) {
    fold = FoldNameCase(ALine.Name());
    ALine.FoldHash = TIniNameIndex::Hash(fold);
  }
  const uint32_t hash = ALine.FoldHash;
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(AAt), std::move(ALine));
  if (!indexed) return;
  // For example, while 16 lines lead up to the last key the section is still scanned; a key
  // inserted at position 16 makes KeysEnd 17, which builds the whole index at once. After that
  // each key is added as it comes.
  KeysEnd = AAt + 1;
  if (!Keys.Empty())
    Keys.Insert(fold, hash, static_cast<uint32_t>(AAt), [this](uint32_t ALine) { return FoldAt(ALine); });
  else if (KeysEnd > kScannedLines)
    IndexKeys();
}

// Rebuilds from scratch, which deletions need because erasing shifts positions. A section whose
// last key lies within the first 16 lines ends with an empty index and is scanned; an unnamed
// section ends with KeysEnd 0.
void TIniDocument::TSection::IndexKeys() {
  Keys.Clear();
  KeysEnd = 0;
  if (!Named) return;
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Kind == TLineKind::Key) KeysEnd = i + 1;
  if (KeysEnd <= kScannedLines) return;
  Keys.Reserve(KeysEnd);
  for (size_t i = 0; i < KeysEnd; ++i)
    if (Lines[i].Kind == TLineKind::Key)
      Keys.Insert(FoldAt(static_cast<uint32_t>(i)), Lines[i].FoldHash, static_cast<uint32_t>(i),
                  [this](uint32_t ALine) { return FoldAt(ALine); });
}

// Without an index the scan stops at KeysEnd and compares the hash before folding the name. With
// duplicate keys the lowest position matches first, so the first key of a name is the one found.
std::optional<size_t> TIniDocument::TSection::FindKey(std::string_view AFold) const {
  const uint32_t hash = TIniNameIndex::Hash(AFold);
  if (!Keys.Empty()) return Keys.Find(AFold, hash, [this](uint32_t ALine) { return FoldAt(ALine); });
  for (size_t i = 0; i < KeysEnd; ++i) {
    const TLine& line = Lines[i];
    if (line.Kind == TLineKind::Key && line.FoldHash == hash && FoldNameCase(line.Name()) == AFold) return i;
  }
  return std::nullopt;
}

std::string TIniDocument::SectionFoldAt(uint32_t ASection) const {
  return FoldNameCase(FSections[ASection].Header.Name());
}

// The new section's index entry is its position, size minus 1. A header whose name folds to empty,
// such as "[]", is marked unnamed and kept out of FSectionIndex.
void TIniDocument::AddSection(TLine AHeader) {
  const std::string fold = FoldNameCase(AHeader.Name());
  AHeader.FoldHash = TIniNameIndex::Hash(fold);
  TSection& section = FSections.emplace_back();
  section.Header = std::move(AHeader);
  section.Named = !fold.empty();
  if (section.Named)
    FSectionIndex.Insert(fold, section.Header.FoldHash, static_cast<uint32_t>(FSections.size() - 1),
                         [this](uint32_t ASection) { return SectionFoldAt(ASection); });
}

void TIniDocument::IndexSections() {
  FSectionIndex.Clear();
  // Starts at 1 because slot 0 is the first block, which is never named.
  for (size_t i = 1; i < FSections.size(); ++i)
    if (FSections[i].Named)
      FSectionIndex.Insert(SectionFoldAt(static_cast<uint32_t>(i)), FSections[i].Header.FoldHash,
                           static_cast<uint32_t>(i), [this](uint32_t ASection) { return SectionFoldAt(ASection); });
}

// Each non-header line joins the last section seen, so lines before any header land in the first
// block. For "a\n", end is 1 and the prefix removed is 2, so no empty line follows; for "a" with
// no LF, end is clamped to 1 and the text still empties.
TIniDocument TIniDocument::Parse(std::string_view AText) {
  TIniDocument document;
  if (AText.starts_with(kByteOrderMark)) {
    document.FHasByteOrderMark = true;
    AText.remove_prefix(kByteOrderMark.size());
  }
  // Room for every section at once: growing a large file's sections step by step would
  // move them over and over.
  const size_t headers = CountSectionHeaders(AText);
  document.FSections.reserve(headers + 1);
  document.FSectionIndex.Reserve(headers);
  while (!AText.empty()) {
    const size_t end = std::min(AText.find('\n'), AText.size());
    std::string_view text = AText.substr(0, end);
    // Only one CR is removed here. Any others before the LF are trimmed as blanks by ParseLine but
    // stay in Text.
    if (text.ends_with('\r')) text.remove_suffix(1);
    TLine line = ParseLine(std::string(text));
    if (line.Kind == TLineKind::Section) {
      document.AddSection(std::move(line));
    } else {
      TSection& section = document.FSections.back();
      section.InsertLine(section.Lines.size(), std::move(line));
    }
    AText.remove_prefix(std::min(end + 1, AText.size()));
  }
  return document;
}

// The first block has no header line, so only later sections write theirs. Every line ends with CR
// LF, so lines read with a bare LF, and a last line with no line end, come back with CR LF.
std::string TIniDocument::Serialize() const {
  constexpr std::string_view kLineEnd = "\r\n";
  std::string text(FHasByteOrderMark ? kByteOrderMark : std::string_view());
  const auto append = [&](const TLine& ALine) { text.append(ALine.Text).append(kLineEnd); };
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) append(FSections[i].Header);
    for (const TLine& line : FSections[i].Lines) append(line);
  }
  return text;
}

// A section without a name (keys before the first header, or "[]") is never found.
const TIniDocument::TSection* TIniDocument::FindSection(std::string_view AFold) const {
  // Unnamed sections are not in the index, so an empty fold cannot match and is answered at once.
  if (AFold.empty()) return nullptr;
  const std::optional<uint32_t> found = FSectionIndex.Find(
      AFold, TIniNameIndex::Hash(AFold), [this](uint32_t ASection) { return SectionFoldAt(ASection); });
  return found ? &FSections[*found] : nullptr;
}

TIniDocument::TSection* TIniDocument::FindSection(std::string_view AFold) {
  // The non-const overload reuses the const lookup and casts away the const that std::as_const
  // added; *this is non-const here.
  return const_cast<TSection*>(std::as_const(*this).FindSection(AFold));
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  // Walks every section rather than the index, so duplicates appear; unnamed ones such as "[]" are
  // skipped.
  for (size_t i = 1; i < FSections.size(); ++i)
    if (const std::string_view name = FSections[i].Header.Name(); !name.empty()) names.emplace_back(name);
  return names;
}

bool TIniDocument::HasSection(std::string_view ASection) const { return FindSection(LookupFold(ASection)) != nullptr; }

std::vector<std::string> TIniDocument::KeyNames(std::string_view ASection) const {
  std::vector<std::string> names;
  for (auto& [name, value] : KeyValues(ASection)) names.push_back(std::move(name));
  return names;
}

std::vector<std::pair<std::string, std::string>> TIniDocument::KeyValues(std::string_view ASection) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const TSection* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return entries;
  for (const TLine& line : section->Lines)
    if (line.Kind == TLineKind::Key) entries.emplace_back(line.Name(), Unquote(line.RawValue()));
  return entries;
}

std::optional<std::string> TIniDocument::Value(std::string_view ASection, std::string_view AKey) const {
  const TSection* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return std::nullopt;
  const std::optional<size_t> line = section->FindKey(LookupFold(AKey));
  if (!line) return std::nullopt;
  return std::string(Unquote(section->Lines[*line].RawValue()));
}

bool TIniDocument::SetValue(std::string_view ASection, std::string_view AKey, std::string_view AValue,
                            TIniNameSpelling ASpelling) {
  // Names are trimmed before they are checked and written, so what is stored matches what a later
  // read compares.
  const std::string_view sectionName = TrimBlanks(ASection);
  const std::string_view keyName = TrimBlanks(AKey);
  CheckStorable(sectionName, keyName, AValue);
  const bool asWritten = ASpelling == TIniNameSpelling::AsWritten;
  const auto header = [&] { return ParseLine("[" + std::string(sectionName) + "]"); };
  bool changed = false;
  TSection* section = FindSection(FoldNameCase(sectionName));
  if (section == nullptr) {
    AddSection(header());
    section = &FSections.back();
    changed = true;
  } else if (asWritten && section->Header.Name() != sectionName) {
    section->Header = header();
    changed = true;
  }
  if (const std::optional<size_t> found = section->FindKey(FoldNameCase(keyName))) {
    TLine& line = section->Lines[*found];
    const bool respell = asWritten && line.Name() != keyName;
    // Nothing is rewritten when the value and spelling already match, but changed can still be
    // true from a new or respelled header.
    if (!respell && Unquote(line.RawValue()) == AValue) return changed;
    // Unless told otherwise, the key keeps the spelling it has in the file. Either way its
    // name folds as before, and so keeps its hash.
    const uint32_t hash = line.FoldHash;
    // The whole line is rebuilt, so "  Key = old" becomes "Key=new" with any blanks around it
    // dropped.
    line = ParseLine(std::string(respell ? keyName : line.Name()) + "=" + EncodeValue(AValue));
    line.FoldHash = hash;
    return true;
  }
  // New keys go below the section's last key, so comments that lead into the next section
  // stay where they are.
  section->InsertLine(section->KeysEnd, ParseLine(std::string(keyName) + "=" + EncodeValue(AValue)));
  return true;
}

bool TIniDocument::DeleteKey(std::string_view ASection, std::string_view AKey) {
  TSection* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return false;
  const std::string keyFold = LookupFold(AKey);
  // FindKey answers the miss without a scan. The erase then removes every key line of that name,
  // duplicates included, and IndexKeys runs because the positions after them shift.
  if (!section->FindKey(keyFold)) return false;
  const uint32_t hash = TIniNameIndex::Hash(keyFold);
  std::erase_if(section->Lines, [&](const TLine& ALine) {
    return ALine.Kind == TLineKind::Key && ALine.FoldHash == hash && FoldNameCase(ALine.Name()) == keyFold;
  });
  section->IndexKeys();
  return true;
}

bool TIniDocument::EraseSection(std::string_view ASection) {
  const std::string fold = LookupFold(ASection);
  if (FindSection(fold) == nullptr) return false;
  // This removes every named section whose name folds the same; the first block is never removed.
  // IndexSections runs because later sections move down.
  std::erase_if(FSections,
                [&](const TSection& AOther) { return AOther.Named && FoldNameCase(AOther.Header.Name()) == fold; });
  IndexSections();
  return true;
}

}  // namespace didu
