#include "IniFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>

#include "CaseFolding.h"
#include "Conversions.h"
#include "Exceptions.h"
#include "PosixFile.h"
#include "Utf16.h"

namespace didu {

// ---------------------------------------------------------------------------------------
// TIniDocument

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Ctrl-Z counts as a blank because old editors ended text files with it.
bool IsBlank(char AChar) {
  return AChar == ' ' || AChar == '\t' || AChar == '\v' || AChar == '\f' || AChar == '\r' || AChar == '\x1A';
}

std::string_view TrimBlanks(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

bool IsQuoted(std::string_view AValue) {
  return AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') &&
         AValue.back() == AValue.front();
}

std::string_view Unquote(std::string_view AValue) {
  return IsQuoted(AValue) ? AValue.substr(1, AValue.size() - 2) : AValue;
}

// The text that reads back as AValue: quoted when trimming or unquoting would change it.
std::string EncodeValue(std::string_view AValue) {
  const bool quote =
      !AValue.empty() && (IsBlank(AValue.front()) || IsBlank(AValue.back()) || IsQuoted(AValue));
  return quote ? "\"" + std::string(AValue) + "\"" : std::string(AValue);
}

std::string LookupFold(std::string_view AName) { return FoldNameCase(TrimBlanks(AName)); }

bool HasLineBreak(std::string_view AText) { return AText.find_first_of("\r\n") != std::string_view::npos; }

[[noreturn]] void RaiseUnstorable(std::string_view ATemplate, std::string_view AName) {
  throw EIniFileException(FormatMessage(ATemplate, {AName}));
}

// Names and values that one INI line cannot carry so that they read back unchanged.
void CheckStorable(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  if (ASection.empty() || HasLineBreak(ASection))
    RaiseUnstorable("INI section names must not be empty or hold line breaks: '%s'", ASection);
  if (AKey.empty() || HasLineBreak(AKey) || AKey.find('=') != std::string_view::npos || AKey.front() == '[' ||
      AKey.front() == ';')
    RaiseUnstorable(
        "INI key names must not be empty, hold \"=\" or line breaks, or start with \"[\" or \";\": '%s'",
        AKey);
  if (HasLineBreak(AValue)) RaiseUnstorable("INI values must not hold line breaks (key '%s')", AKey);
}

}  // namespace

TIniDocument::TLine TIniDocument::ParseLine(std::string AText) {
  TLine line;
  line.Text = std::move(AText);
  const std::string_view body = TrimBlanks(line.Text);
  if (body.empty()) return line;
  if (const size_t close = body.rfind(']'); body.front() == '[' && close != std::string_view::npos) {
    line.Kind = TLineKind::Section;
    line.Name = TrimBlanks(body.substr(1, close - 1));
  } else if (body.front() == ';') {
    line.Kind = TLineKind::Comment;
    return line;
  } else if (const size_t equals = body.find('=');
             equals != std::string_view::npos && !TrimBlanks(body.substr(0, equals)).empty()) {
    line.Kind = TLineKind::Key;
    line.Name = TrimBlanks(body.substr(0, equals));
    line.Value = TrimBlanks(body.substr(equals + 1));
  } else {
    line.Kind = TLineKind::Other;
    return line;
  }
  line.Fold = FoldNameCase(line.Name);
  return line;
}

TIniDocument TIniDocument::Parse(std::string_view AText) {
  TIniDocument document;
  if (AText.starts_with(kByteOrderMark)) {
    document.FHasByteOrderMark = true;
    AText.remove_prefix(kByteOrderMark.size());
  }
  while (!AText.empty()) {
    const size_t end = std::min(AText.find('\n'), AText.size());
    std::string_view line = AText.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    document.FLines.push_back(ParseLine(std::string(line)));
    AText.remove_prefix(std::min(end + 1, AText.size()));
  }
  document.Index();
  return document;
}

std::string TIniDocument::Serialize() const {
  std::string text(FHasByteOrderMark ? kByteOrderMark : std::string_view());
  for (const TLine& line : FLines) text.append(line.Text).append("\r\n");
  return text;
}

void TIniDocument::Index() {
  FSections.clear();
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (FLines[i].Kind != TLineKind::Section) continue;
    if (!FSections.empty()) FSections.back().End = i;
    FSections.push_back({i, FLines.size()});
  }
}

// A section without a name (keys before the first header, or "[]") is never found.
const TIniDocument::TSectionSpan* TIniDocument::FindSection(std::string_view AFold) const {
  if (AFold.empty()) return nullptr;
  for (const TSectionSpan& section : FSections)
    if (FLines[section.Header].Fold == AFold) return &section;
  return nullptr;
}

std::optional<size_t> TIniDocument::FindKey(const TSectionSpan& ASection, std::string_view AFold) const {
  for (size_t i = ASection.Header + 1; i < ASection.End; ++i)
    if (FLines[i].Kind == TLineKind::Key && FLines[i].Fold == AFold) return i;
  return std::nullopt;
}

// New keys go below the section's last key, so comments that lead into the next section
// stay where they are.
size_t TIniDocument::InsertionPoint(const TSectionSpan& ASection) const {
  size_t point = ASection.Header + 1;
  for (size_t i = point; i < ASection.End; ++i)
    if (FLines[i].Kind == TLineKind::Key) point = i + 1;
  return point;
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const TSectionSpan& section : FSections)
    if (!FLines[section.Header].Name.empty()) names.push_back(FLines[section.Header].Name);
  return names;
}

bool TIniDocument::HasSection(std::string_view ASection) const {
  return FindSection(LookupFold(ASection)) != nullptr;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view ASection) const {
  std::vector<std::string> names;
  for (auto& [name, value] : KeyValues(ASection)) names.push_back(std::move(name));
  return names;
}

std::vector<std::pair<std::string, std::string>> TIniDocument::KeyValues(std::string_view ASection) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const TSectionSpan* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return entries;
  for (size_t i = section->Header + 1; i < section->End; ++i)
    if (FLines[i].Kind == TLineKind::Key) entries.emplace_back(FLines[i].Name, Unquote(FLines[i].Value));
  return entries;
}

std::optional<std::string> TIniDocument::Value(std::string_view ASection, std::string_view AKey) const {
  const TSectionSpan* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return std::nullopt;
  const std::optional<size_t> line = FindKey(*section, LookupFold(AKey));
  if (!line) return std::nullopt;
  return std::string(Unquote(FLines[*line].Value));
}

bool TIniDocument::SetValue(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  const std::string_view sectionName = TrimBlanks(ASection);
  const std::string_view keyName = TrimBlanks(AKey);
  CheckStorable(sectionName, keyName, AValue);
  const std::string keyFold = FoldNameCase(keyName);
  const TSectionSpan* section = FindSection(FoldNameCase(sectionName));
  if (section == nullptr) {
    FLines.push_back(ParseLine("[" + std::string(sectionName) + "]"));
    FLines.push_back(ParseLine(std::string(keyName) + "=" + EncodeValue(AValue)));
    Index();
    return true;
  }
  if (const std::optional<size_t> line = FindKey(*section, keyFold)) {
    if (Unquote(FLines[*line].Value) == AValue) return false;
    // The key keeps the spelling it has in the file.
    FLines[*line] = ParseLine(FLines[*line].Name + "=" + EncodeValue(AValue));
    return true;
  }
  const auto at = static_cast<std::ptrdiff_t>(InsertionPoint(*section));
  FLines.insert(FLines.begin() + at, ParseLine(std::string(keyName) + "=" + EncodeValue(AValue)));
  Index();
  return true;
}

bool TIniDocument::DeleteKey(std::string_view ASection, std::string_view AKey) {
  const TSectionSpan* section = FindSection(LookupFold(ASection));
  if (section == nullptr) return false;
  const std::string keyFold = LookupFold(AKey);
  const auto first = FLines.begin() + static_cast<std::ptrdiff_t>(section->Header + 1);
  const auto last = FLines.begin() + static_cast<std::ptrdiff_t>(section->End);
  const auto kept = std::remove_if(
      first, last, [&](const TLine& ALine) { return ALine.Kind == TLineKind::Key && ALine.Fold == keyFold; });
  if (kept == last) return false;
  FLines.erase(kept, last);
  Index();
  return true;
}

bool TIniDocument::EraseSection(std::string_view ASection) {
  const std::string fold = LookupFold(ASection);
  if (fold.empty()) return false;
  std::vector<TLine> kept;
  size_t next = 0;
  for (const TSectionSpan& section : FSections) {
    if (FLines[section.Header].Fold != fold) continue;
    std::move(FLines.begin() + static_cast<std::ptrdiff_t>(next),
              FLines.begin() + static_cast<std::ptrdiff_t>(section.Header), std::back_inserter(kept));
    next = section.End;
  }
  if (next == 0) return false;
  std::move(FLines.begin() + static_cast<std::ptrdiff_t>(next), FLines.end(), std::back_inserter(kept));
  FLines = std::move(kept);
  Index();
  return true;
}

// ---------------------------------------------------------------------------------------
// The file on disk

namespace {

// What identifies one version of a file: a rewrite renames a new inode into place, so a
// changed file never looks unchanged.
struct TFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};

  static TFileStamp Of(const struct stat& AStat) {
    return {true, AStat.st_dev, AStat.st_ino, AStat.st_size, AStat.st_mtim};
  }
  bool operator==(const TFileStamp& AOther) const {
    return Exists == AOther.Exists && Device == AOther.Device && Inode == AOther.Inode &&
           Size == AOther.Size && Modified.tv_sec == AOther.Modified.tv_sec &&
           Modified.tv_nsec == AOther.Modified.tv_nsec;
  }
};

struct TFileContent {
  std::string Bytes;
  TFileStamp Stamp;
  mode_t Mode = 0;  // permission bits
};

bool IsMissing(int AErrorCode) { return AErrorCode == ENOENT || AErrorCode == ENOTDIR; }

// Reads the whole file; a missing file is empty. Returns 0 or the errno of the failure.
// O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
int ReadFileAt(int ADirectory, const std::string& AName, TFileContent& AContent) {
  AContent = {};
  TUniqueFd file(::openat(ADirectory, AName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) return IsMissing(errno) ? 0 : errno;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EINVAL;
  AContent.Stamp = TFileStamp::Of(status);
  AContent.Mode = status.st_mode & 07777;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    AContent.Bytes.append(buffer, static_cast<size_t>(count));
  }
}

constexpr std::string_view kIniReadError = "Unable to read %s. %s";

}  // namespace

struct TIniFile::TCache {
  std::mutex Lock;
  std::shared_ptr<const TIniDocument> Document;
  TFileStamp Stamp;

  void Remember(std::shared_ptr<const TIniDocument> ADocument, const TFileStamp& AStamp) {
    std::lock_guard guard(Lock);
    Document = std::move(ADocument);
    Stamp = AStamp;
  }
};

TIniFile::TIniFile(std::string AFileName)
    : FFileName(std::move(AFileName)), FCache(std::make_unique<TCache>()) {}

TIniFile::~TIniFile() = default;

void TIniFile::RaiseWriteError() const {
  throw EIniFileException(FormatMessage(messages::SIniFileWriteError, {FFileName}));
}

// The file as it is on disk now, parsed again only when it changed since the last look.
std::shared_ptr<const TIniDocument> TIniFile::Document() const {
  TFileStamp current;
  struct stat status {};
  if (::stat(FFileName.c_str(), &status) == 0) {
    current = TFileStamp::Of(status);
  } else if (!IsMissing(errno)) {
    throw EIniFileException(FormatMessage(kIniReadError, {FFileName, SysErrorMessage(errno)}));
  }
  {
    std::lock_guard guard(FCache->Lock);
    if (FCache->Document && FCache->Stamp == current) return FCache->Document;
  }
  TFileContent content;
  if (const int error = ReadFileAt(AT_FDCWD, FFileName, content); error != 0)
    throw EIniFileException(FormatMessage(kIniReadError, {FFileName, SysErrorMessage(error)}));
  auto document = std::make_shared<const TIniDocument>(TIniDocument::Parse(content.Bytes));
  FCache->Remember(document, content.Stamp);
  return document;
}

void TIniFile::Modify(const std::function<bool(TIniDocument&)>& AApply) {
  const TFolderAndName path = SplitPath(ResolveLinks(FFileName));
  if (path.Name.empty()) RaiseWriteError();
  TUniqueFd folder(::open(path.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) RaiseWriteError();
  // Serialises read-modify-write cycles on files of this folder across processes; a file
  // system without flock on folders only loses that protection.
  while (::flock(folder.Get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  TFileContent content;
  if (ReadFileAt(folder.Get(), path.Name, content) != 0) RaiseWriteError();
  // A read-only file is a refusal to be changed, although renaming over it would work; a
  // file without any write permission bit counts as read-only even for root.
  if (content.Stamp.Exists &&
      (::faccessat(folder.Get(), path.Name.c_str(), W_OK, AT_EACCESS) != 0 || (content.Mode & 0222) == 0))
    RaiseWriteError();
  auto document = std::make_shared<TIniDocument>(TIniDocument::Parse(content.Bytes));
  if (!AApply(*document)) {
    FCache->Remember(std::move(document), content.Stamp);
    return;
  }
  std::optional<mode_t> mode;
  if (content.Stamp.Exists) mode = content.Mode;
  struct stat written {};
  if (ReplaceFileAt(folder.Get(), path.Name, document->Serialize(), mode, &written) != 0) RaiseWriteError();
  FCache->Remember(std::move(document), TFileStamp::Of(written));
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AIdent,
                                 std::string_view ADefault) const {
  const std::optional<std::string> value = Document()->Value(ASection, AIdent);
  return value ? std::string(Utf16Left(*value, MaxValueLength)) : std::string(ADefault);
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AIdent, std::string_view AValue) {
  Modify([&](TIniDocument& ADocument) { return ADocument.SetValue(ASection, AIdent, AValue); });
}

int32_t TIniFile::ReadInteger(std::string_view ASection, std::string_view AIdent, int32_t ADefault) const {
  return StrToIntDef(ReadString(ASection, AIdent, ""), ADefault);
}

void TIniFile::WriteInteger(std::string_view ASection, std::string_view AIdent, int32_t AValue) {
  WriteString(ASection, AIdent, std::to_string(AValue));
}

bool TIniFile::ReadBool(std::string_view ASection, std::string_view AIdent, bool ADefault) const {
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
  Modify([&](TIniDocument& ADocument) { return ADocument.EraseSection(ASection); });
}

void TIniFile::DeleteKey(std::string_view ASection, std::string_view AIdent) {
  Modify([&](TIniDocument& ADocument) { return ADocument.DeleteKey(ASection, AIdent); });
}

}  // namespace didu
