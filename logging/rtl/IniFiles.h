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
//
// This header holds TIniFile and brings the other two along: the document is in
// IniDocument.h, the scope in IniUpdateScope.h, the file on disk beneath both in
// IniDiskFile.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Object.h>

#include "rtl/IniDocument.h"
#include "rtl/IniUpdateScope.h"

namespace didu {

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

}  // namespace didu
