// An INI file's text in memory, parsed into sections and keys with the conventions of the
// Windows profile API: looked up, changed and rendered back to text. It touches no file;
// TIniFile (IniFiles.h) reads and writes files through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/CaseFolding.h"
#include "rtl/IniNameIndex.h"

namespace didu {

// Whether a write keeps the spelling a section or key already has in the file (the profile
// API's way) or gives it the spelling of the write.
enum class TIniNameSpelling : uint8_t { KeepFile, AsWritten };

// An INI file's text, parsed line by line. Lines keep their exact text; only the lines a
// change touches are rewritten. Parsing accepts any bytes.
//
// Reading rules (those of the profile API):
// - lines end with LF or CR LF; a UTF-8 byte-order mark at the start is skipped (and kept);
// - blanks (space, tab, VT, FF, CR, Ctrl-Z) around lines, names and values are ignored;
// - "[name]" starts a section, the name running to the last "]" of the line;
// - a line starting with ";" is a comment;
// - "key=value" splits at the first "="; lines with neither form are kept but ignored;
// - a value enclosed in a matching pair of ' or " loses that pair;
// - names match without regard to case; with duplicates, the first section of a name and
//   the first key of a name in it are the ones read and written.
//
// Parsing takes time in proportion to the text, and finding a section or a key takes
// constant time whatever the file holds: both are indexed by their folded names.
class TIniDocument {
 public:
  static TIniDocument Parse(std::string_view AText);
  // The text with every line ended by CR LF, behind the byte-order mark when one was read.
  std::string Serialize() const;

  // Section names exactly as written, in file order, duplicates included.
  std::vector<std::string> SectionNames() const;
  bool HasSection(std::string_view ASection) const;
  // Key names of the section as written, in file order.
  std::vector<std::string> KeyNames(std::string_view ASection) const;
  // Each key of the section with its value, in file order.
  std::vector<std::pair<std::string, std::string>> KeyValues(std::string_view ASection) const;
  // The full value of a key (trimmed and unquoted, not cut to any length).
  std::optional<std::string> Value(std::string_view ASection, std::string_view AKey) const;

  // The changes answer whether the text changed. SetValue writes the value so that it
  // reads back exactly (quoting it when blanks or quotes at its ends would be lost) and
  // raises EIniFileException for names and values that one INI line cannot hold. With
  // AsWritten, a section header and a key already in the file take the spelling passed in.
  bool SetValue(std::string_view ASection, std::string_view AKey, std::string_view AValue,
                TIniNameSpelling ASpelling = TIniNameSpelling::KeepFile);
  // Removes every line of the key in the section that is read, so the key is gone.
  bool DeleteKey(std::string_view ASection, std::string_view AKey);
  // Removes every section of the name with all its lines.
  bool EraseSection(std::string_view ASection);

 private:
  enum class TLineKind : uint8_t { Blank, Comment, Section, Key, Other };
  // One line; the name and value are ranges of its text, trimmed. A file holds at most
  // 16 MiB, so 32-bit offsets reach every byte of a line.
  struct TLine {
    std::string Text;
    uint32_t NameStart = 0;
    uint32_t NameSize = 0;
    uint32_t ValueStart = 0;
    uint32_t ValueSize = 0;
    uint32_t FoldHash = 0;  // of a key's or header's folded name (TIniNameIndex::Hash)
    TLineKind Kind = TLineKind::Blank;

    std::string_view Name() const { return std::string_view(Text).substr(NameStart, NameSize); }
    std::string_view RawValue() const { return std::string_view(Text).substr(ValueStart, ValueSize); }
  };
  // A header with the lines up to the next one. The first block holds the lines before any
  // header: it has no header and its keys belong to no section.
  struct TSection {
    TLine Header;
    bool Named = false;  // false for the first block and "[]": never found
    std::vector<TLine> Lines;
    // Folded key name -> index in Lines of the first key of that name. Most sections hold
    // a few keys, which a scan finds as fast: only a longer one fills the index.
    TIniNameIndex Keys;
    size_t KeysEnd = 0;  // one past the last key line: where new keys go

    // Inserts the line where no key line follows: at the end, or at KeysEnd.
    void InsertLine(size_t AAt, TLine ALine);
    void IndexKeys();
    std::optional<size_t> FindKey(std::string_view AFold) const;
    std::string FoldAt(uint32_t ALine) const;
  };

  static TLine ParseLine(std::string Text);
  std::string SectionFoldAt(uint32_t ASection) const;
  void AddSection(TLine AHeader);
  void IndexSections();
  TSection* FindSection(std::string_view AFold);
  const TSection* FindSection(std::string_view AFold) const;

  bool FHasByteOrderMark = false;
  std::vector<TSection> FSections = std::vector<TSection>(1);  // the first block, then one per header
  // Folded section name -> index in FSections of the first section of that name.
  TIniNameIndex FSectionIndex;
};

}  // namespace didu
