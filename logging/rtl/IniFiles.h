// INI files with the conventions of the Windows profile API: sections in brackets, one
// "key=value" per line, names compared without regard to case, values trimmed and read
// back up to 2,047 UTF-16 code units.
//
// TIniFile works on a file the way the profile API does: every read sees the file as it is
// on disk now, every write changes one key in place and keeps everything else (comments,
// blank lines, unknown sections, order). Writes replace the file atomically, so a crash
// leaves either the old or the new file. TIniUpdateScope gathers many writes into one such
// replacement, so that a set of keys written together is on disk all or not at all.
// TIniDocument is the parsed form all of them use; it works on bytes in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <diduzedido/rtl/Object.h>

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

struct TIniChange;

// An INI file on disk.
//
// A missing file reads as empty; a write creates it (never its folder). A file that exists
// but cannot be read raises EIniFileException rather than passing for empty. A failed write
// raises EIniFileException "Unable to write to <file>" and leaves the file as it was.
// Changes from other objects and processes are seen by the next read; concurrent writers
// in this and other processes are serialised by a lock on the file's folder, so no write
// is lost. Anyone who can open the folder can hold that lock, so a write waits for it at
// most FolderLockWait and then fails with the write error. Reads of one object may run
// on several threads.
//
// While a TIniUpdateScope on the same file is open on the calling thread, the object works
// on that scope's document instead of the file: see there.
class TIniFile : public TObject {
 public:
  // Values are read back up to this many UTF-16 code units, as with the profile API.
  static constexpr size_t MaxValueLength = 2047;
  // How long a write waits for the folder's lock before it gives up.
  static constexpr std::chrono::milliseconds FolderLockWait{3000};

  explicit TIniFile(std::string AFileName);
  ~TIniFile() override;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const noexcept { return FFileName; }

  // False (the profile API's way): a write to a section or key already in the file keeps
  // the spelling it has there. True: the header and the key take the spelling of the write,
  // for callers whose reader compares names exactly, so that what they save is found.
  bool ExactNames() const noexcept { return FExactNames; }
  void SetExactNames(bool AExactNames) noexcept { FExactNames = AExactNames; }

  std::string ReadString(std::string_view ASection, std::string_view AIdent, std::string_view ADefault) const;
  void WriteString(std::string_view ASection, std::string_view AIdent, std::string_view AValue);
  // The value parsed as StrToIntDef does (decimal, or hexadecimal after "$", "x" or "0x");
  // text that is not a 32-bit integer yields ADefault.
  int32_t ReadInteger(std::string_view ASection, std::string_view AIdent, int32_t ADefault) const;
  void WriteInteger(std::string_view ASection, std::string_view AIdent, int32_t AValue);
  // The value as an integer, nonzero meaning true; written as "1" or "0".
  bool ReadBool(std::string_view ASection, std::string_view AIdent, bool ADefault) const;
  void WriteBool(std::string_view ASection, std::string_view AIdent, bool AValue);

  // Key names of the section in file order.
  std::vector<std::string> ReadSection(std::string_view ASection) const;
  // Section names exactly as written, in file order.
  std::vector<std::string> ReadSections() const;
  // "key=value" for each key of the section, values as ReadString gives them.
  std::vector<std::string> ReadSectionValues(std::string_view ASection) const;
  // True when the section's header is in the file, even with no keys below it.
  bool SectionExists(std::string_view ASection) const;
  bool ValueExists(std::string_view ASection, std::string_view AIdent) const;

  void EraseSection(std::string_view ASection);
  void DeleteKey(std::string_view ASection, std::string_view AIdent);
  // Outside an update scope every write is on disk when it returns; there is nothing left
  // to flush.
  void UpdateFile() {}

 private:
  struct TCache;

  // Applies a change to the file as it is on disk now and writes the file back when the
  // change reports that the text changed; inside an update scope, to the scope's document.
  void Modify(const TIniChange& AChange);
  std::shared_ptr<const TIniDocument> Document() const;

  std::string FFileName;
  std::unique_ptr<TCache> FCache;
  bool FExactNames = false;
};

// Makes the writes of every TIniFile on one file, made on this thread while the scope is
// open, one atomic replacement of the file at Commit.
//
// The file is named as TIniFile names it; any spelling that leads to the same file
// (relative, through symbolic links) belongs to the scope. While the scope is open:
// - writes change the scope's document only; the file on disk is untouched;
// - reads see the file as it was when the scope first read it, with the scope's changes;
// - other threads and processes see, and write, the file as before.
//
// Commit writes the changes in one atomic replacement, on top of the file as it is at that
// moment: keys that another thread or process wrote in the meantime stay, and where both
// wrote the same key the scope's value wins, as if all of the scope's writes had happened
// at once at Commit. A failed Commit raises EIniFileException "Unable to write to <file>"
// and leaves the file as it was. A scope closed without Commit (an exception half way)
// discards its changes, so the file holds none of them.
//
// A scope opened while another scope on the same file is open on this thread joins it: its
// own Commit and close do nothing, and the outermost scope decides. A scope belongs to the
// thread that opens it; a child process forked inside it is not part of it.
class TIniUpdateScope {
 public:
  explicit TIniUpdateScope(std::string AFileName);
  ~TIniUpdateScope();
  TIniUpdateScope(const TIniUpdateScope&) = delete;
  TIniUpdateScope& operator=(const TIniUpdateScope&) = delete;

  const std::string& FileName() const noexcept { return FFileName; }
  // Writes the gathered changes and closes the scope, also when the write fails; TIniFile
  // objects write directly again afterwards. Nothing is written when nothing changed.
  void Commit();

  struct TState;  // the scope's document and changes; opaque

 private:
  std::string FFileName;
  std::unique_ptr<TState> FState;  // null when the scope joined an enclosing one
};

}  // namespace didu
