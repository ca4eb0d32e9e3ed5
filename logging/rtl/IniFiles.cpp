/*
 * Implements TIniFile on top of TIniDocument and the disk functions. Reads go through Document,
 * which uses the document of an update scope open on this file, and otherwise compares the file's
 * current stamp with a cached one and reparses only when they differ. Writes turn each call into a
 * TIniChange and either record it in the open scope or apply it under RewriteIniFileLocked, which
 * rereads and reparses the file under the folder lock and replaces it. The resulting document and
 * stamp then refresh the cache.
 */
#include "rtl/IniFiles.h"

#include <fcntl.h>

#include <mutex>
#include <utility>

#include <diduzedido/rtl/Conversions.h>

#include "rtl/IniChanges.h"
#include "rtl/IniDiskFile.h"
#include "rtl/Utf16.h"

namespace didu {

// The document is shared and const, so a reader keeps its copy while another thread swaps in a
// newer one; Stamp names the version Document was parsed from.
struct TIniFile::TCache {
  std::mutex Lock;
  std::shared_ptr<const TIniDocument> Document;
  TIniFileStamp Stamp;

  void Remember(std::shared_ptr<const TIniDocument> ADocument, const TIniFileStamp& AStamp) {
    std::lock_guard guard(Lock);
    Document = std::move(ADocument);
    Stamp = AStamp;
  }
};

TIniFile::TIniFile(std::string AFileName) : FFileName(std::move(AFileName)), FCache(std::make_unique<TCache>()) {}

TIniFile::~TIniFile() = default;

// The file as it is on disk now, parsed again only when it changed since the last look;
// inside an update scope, the scope's document.
std::shared_ptr<const TIniDocument> TIniFile::Document() const {
  if (TIniUpdateScope::TState* scope = TOpenIniScopes::Find(FFileName)) return scope->ReadDocument();
  TIniFileStamp current;
  if (const int error = StampIniFile(FFileName, current); error != 0) RaiseIniReadError(FFileName, error);
  {
    std::lock_guard guard(FCache->Lock);
    // The mutex covers only the comparison. Reading and parsing happen outside it, so two threads
    // may both parse one version, and the last to call Remember wins.
    if (FCache->Document && FCache->Stamp == current) return FCache->Document;
  }
  TIniFileContent content;
  if (const int error = ReadIniFileAt(AT_FDCWD, FFileName, content); error != 0) RaiseIniReadError(FFileName, error);
  std::shared_ptr<const TIniDocument> document = ParseIniContent(content);
  // Remembers the stamp that came with the content read, not the one checked above.
  FCache->Remember(document, content.Stamp);
  return document;
}

void TIniFile::Modify(const TIniChange& AChange) {
  // Inside a scope the change is only recorded and nothing touches the disk.
  if (TIniUpdateScope::TState* scope = TOpenIniScopes::Find(FFileName)) return scope->Record(AChange);
  TIniRewritten written = RewriteIniFileLocked(
      FFileName, FolderLockWait, [&](const TIniFileContent& AContent, std::shared_ptr<TIniDocument>& ADocument) {
        ADocument = ParseIniContent(AContent);
        // ApplyTo's answer tells the rewrite whether the text differs; when it is false the file
        // is left alone.
        return AChange.ApplyTo(*ADocument);
      });
  // The new document becomes the cache, so the next read reuses it without parsing as long as the
  // stamp still matches.
  FCache->Remember(std::move(written.Document), written.Stamp);
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AIdent, std::string_view ADefault) const {
  const std::optional<std::string> value = Document()->Value(ASection, AIdent);
  // Only a found value is cut to MaxValueLength UTF-16 code units; the default comes back whole.
  return value ? std::string(Utf16Left(*value, MaxValueLength)) : std::string(ADefault);
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AIdent, std::string_view AValue) {
  Modify({TIniChange::TKind::SetValue, std::string(ASection), std::string(AIdent), std::string(AValue),
          FExactNames ? TIniNameSpelling::AsWritten : TIniNameSpelling::KeepFile});
}

int32_t TIniFile::ReadInteger(std::string_view ASection, std::string_view AIdent, int32_t ADefault) const {
  // A missing key passes an empty text, which is not an integer, so ADefault is returned.
  return StrToIntDef(ReadString(ASection, AIdent, ""), ADefault);
}

void TIniFile::WriteInteger(std::string_view ASection, std::string_view AIdent, int32_t AValue) {
  WriteString(ASection, AIdent, std::to_string(AValue));
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AIdent, bool ADefault) const {
  // ADefault goes in as 1 or 0, so a missing key or a non-integer value returns it unchanged; "0"
  // reads false and any other integer reads true.
  return ReadInteger(ASection, AIdent, ADefault ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view ASection, std::string_view AIdent, bool AValue) {
  WriteString(ASection, AIdent, AValue ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(std::string_view ASection) const {
  return Document()->KeyNames(ASection);
}

std::vector<std::string> TIniFile::ReadSections() const { return Document()->SectionNames(); }

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view ASection) const {
  std::vector<std::string> lines;
  for (const auto& [name, value] : Document()->KeyValues(ASection))
    lines.push_back(name + "=" + std::string(Utf16Left(value, MaxValueLength)));
  return lines;
}

bool TIniFile::SectionExists(std::string_view ASection) const { return Document()->HasSection(ASection); }

bool TIniFile::ValueExists(std::string_view ASection, std::string_view AIdent) const {
  return Document()->Value(ASection, AIdent).has_value();
}

void TIniFile::EraseSection(std::string_view ASection) {
  Modify({TIniChange::TKind::EraseSection, std::string(ASection), {}, {}});
}

void TIniFile::DeleteKey(std::string_view ASection, std::string_view AIdent) {
  Modify({TIniChange::TKind::DeleteKey, std::string(ASection), std::string(AIdent), {}});
}

}  // namespace didu
