#include "rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/CaseFolding.h"
#include "rtl/PosixFile.h"
#include "rtl/ThreadFileScopes.h"
#include "rtl/Utf16.h"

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
  return AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') && AValue.back() == AValue.front();
}

std::string_view Unquote(std::string_view AValue) {
  return IsQuoted(AValue) ? AValue.substr(1, AValue.size() - 2) : AValue;
}

// The text that reads back as AValue: quoted when trimming or unquoting would change it.
std::string EncodeValue(std::string_view AValue) {
  const bool quote = !AValue.empty() && (IsBlank(AValue.front()) || IsBlank(AValue.back()) || IsQuoted(AValue));
  if (!quote) return std::string(AValue);
  // Built front to back: GCC 12 at -O3 reports a bogus -Wrestrict for a literal + a temporary.
  std::string quoted(1, '"');
  quoted.append(AValue).push_back('"');
  return quoted;
}

// A trimmed line "[...]": the name runs to the last "]".
bool IsSectionHeader(std::string_view ABody) {
  return !ABody.empty() && ABody.front() == '[' && ABody.rfind(']') != std::string_view::npos;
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
    RaiseUnstorable("INI key names must not be empty, hold \"=\" or line breaks, or start with \"[\" or \";\": '%s'",
                    AKey);
  if (HasLineBreak(AValue)) RaiseUnstorable("INI values must not hold line breaks (key '%s')", AKey);
}

}  // namespace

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
    name = TrimBlanks(body.substr(1, body.rfind(']') - 1));
  } else if (body.front() == ';') {
    line.Kind = TLineKind::Comment;
    return line;
  } else if (const size_t equals = body.find('=');
             equals != std::string_view::npos && !TrimBlanks(body.substr(0, equals)).empty()) {
    line.Kind = TLineKind::Key;
    name = TrimBlanks(body.substr(0, equals));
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
// TIniNameIndex

namespace {

// Drawn once per process: without it, names that share a probe chain could be found offline.
uint64_t ProcessHashKey() {
  static const uint64_t key = [] {
    try {
      std::random_device device;
      return (uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
      return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }();
  return key;
}

}  // namespace

uint32_t TIniNameIndex::Hash(std::string_view AFold) noexcept {
  // The SplitMix64 finaliser spreads the key over every bit of the result.
  uint64_t hash = std::hash<std::string_view>{}(AFold) ^ ProcessHashKey();
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
  return static_cast<uint32_t>(hash ^ (hash >> 31));
}

void TIniNameIndex::Clear() noexcept {
  FSlots.clear();
  FCount = 0;
}

void TIniNameIndex::Reserve(size_t ACount) {
  size_t slots = 8;
  while (slots < 2 * ACount) slots *= 2;
  if (slots <= FSlots.size()) return;
  std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(slots));
  for (const TSlot& slot : old) {
    if (slot.Position == kEmpty) continue;
    size_t i = slot.Hash & Mask();
    while (FSlots[i].Position != kEmpty) i = (i + 1) & Mask();
    FSlots[i] = slot;
  }
}

void TIniNameIndex::Grow() { Reserve(2 * FCount + 2); }

// ---------------------------------------------------------------------------------------
// TIniDocument's sections

namespace {

// Up to this many lines down to its last key a section is scanned; a longer one is indexed.
constexpr size_t kScannedLines = 16;

size_t CountSectionHeaders(std::string_view AText) {
  size_t count = 0;
  for (size_t start = 0; start < AText.size();) {
    const size_t end = std::min(AText.find('\n', start), AText.size());
    count += IsSectionHeader(TrimBlanks(AText.substr(start, end - start)));
    start = end + 1;
  }
  return count;
}

}  // namespace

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
  KeysEnd = AAt + 1;
  if (!Keys.Empty())
    Keys.Insert(fold, hash, static_cast<uint32_t>(AAt), [this](uint32_t ALine) { return FoldAt(ALine); });
  else if (KeysEnd > kScannedLines)
    IndexKeys();
}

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
  for (size_t i = 1; i < FSections.size(); ++i)
    if (FSections[i].Named)
      FSectionIndex.Insert(SectionFoldAt(static_cast<uint32_t>(i)), FSections[i].Header.FoldHash,
                           static_cast<uint32_t>(i), [this](uint32_t ASection) { return SectionFoldAt(ASection); });
}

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
  if (AFold.empty()) return nullptr;
  const std::optional<uint32_t> found = FSectionIndex.Find(
      AFold, TIniNameIndex::Hash(AFold), [this](uint32_t ASection) { return SectionFoldAt(ASection); });
  return found ? &FSections[*found] : nullptr;
}

TIniDocument::TSection* TIniDocument::FindSection(std::string_view AFold) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(AFold));
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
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
    if (!respell && Unquote(line.RawValue()) == AValue) return changed;
    // Unless told otherwise, the key keeps the spelling it has in the file. Either way its
    // name folds as before, and so keeps its hash.
    const uint32_t hash = line.FoldHash;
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
  std::erase_if(FSections,
                [&](const TSection& AOther) { return AOther.Named && FoldNameCase(AOther.Header.Name()) == fold; });
  IndexSections();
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
    return Exists == AOther.Exists && Device == AOther.Device && Inode == AOther.Inode && Size == AOther.Size &&
           Modified.tv_sec == AOther.Modified.tv_sec && Modified.tv_nsec == AOther.Modified.tv_nsec;
  }
};

struct TFileContent {
  std::string Bytes;
  TFileStamp Stamp;
  mode_t Mode = 0;  // permission bits
};

bool IsMissing(int AErrorCode) { return AErrorCode == ENOENT || AErrorCode == ENOTDIR; }

// A configuration file is a few kilobytes; anything beyond this is refused before it is
// read into memory.
constexpr off_t kMaxFileBytes = off_t{16} << 20;

// Reads the whole file; a missing file is empty. Returns 0 or the errno of the failure,
// EFBIG for a file larger than kMaxFileBytes. O_NONBLOCK keeps a FIFO in the file's place
// from blocking the open.
int ReadFileAt(int ADirectory, const std::string& AName, TFileContent& AContent) {
  AContent = {};
  TUniqueFd file(::openat(ADirectory, AName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) return IsMissing(errno) ? 0 : errno;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EINVAL;
  if (status.st_size > kMaxFileBytes) return EFBIG;
  AContent.Stamp = TFileStamp::Of(status);
  AContent.Mode = status.st_mode & 07777;
  AContent.Bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    AContent.Bytes.append(buffer, static_cast<size_t>(count));
    if (AContent.Bytes.size() > static_cast<size_t>(kMaxFileBytes)) return EFBIG;  // grew while read
  }
}

constexpr std::string_view kIniReadError = "Unable to read %s. %s";

[[noreturn]] void RaiseReadError(const std::string& AFileName, int AErrorCode) {
  throw EIniFileException(FormatMessage(kIniReadError, {AFileName, SysErrorMessage(AErrorCode)}));
}

[[noreturn]] void RaiseWriteError(const std::string& AFileName) {
  throw EIniFileException(FormatMessage(messages::SIniFileWriteError, {AFileName}));
}

std::shared_ptr<TIniDocument> ParseContent(const TFileContent& AContent) {
  return std::make_shared<TIniDocument>(TIniDocument::Parse(AContent.Bytes));
}

// Serialises read-modify-write cycles on files of the folder across processes. Whoever can
// open the folder can take this lock and keep it, so the wait is bounded: false when the
// lock stayed taken for TIniFile::FolderLockWait. A file system without flock on folders
// only loses the protection.
bool LockFolder(int AFolder) {
  constexpr std::chrono::milliseconds kLongestPause{50};
  const auto deadline = std::chrono::steady_clock::now() + TIniFile::FolderLockWait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (TryLockFile(AFolder, TShareLock::Exclusive) != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

struct TRewritten {
  std::shared_ptr<TIniDocument> Document;
  TFileStamp Stamp;
};

// Makes the new document from the file's content; answers whether its text differs.
using TRewrite = std::function<bool(const TFileContent& AContent, std::shared_ptr<TIniDocument>& ADocument)>;

// Reads the file and replaces it with what ARewrite makes of it, all under the folder's
// lock, so that no other writer's change falls between the read and the replacement. The
// file is left alone when ARewrite reports no change. Any failure raises the write error.
TRewritten RewriteLocked(const std::string& AFileName, const TRewrite& ARewrite) {
  const TFolderAndName path = SplitPath(ResolveLinks(AFileName));
  if (path.Name.empty()) RaiseWriteError(AFileName);
  TUniqueFd folder(::open(path.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid() || !LockFolder(folder.Get())) RaiseWriteError(AFileName);
  TFileContent content;
  if (ReadFileAt(folder.Get(), path.Name, content) != 0) RaiseWriteError(AFileName);
  // A read-only file is a refusal to be changed, although renaming over it would work; a
  // file without any write permission bit counts as read-only even for root.
  if (content.Stamp.Exists &&
      (::faccessat(folder.Get(), path.Name.c_str(), W_OK, AT_EACCESS) != 0 || (content.Mode & 0222) == 0))
    RaiseWriteError(AFileName);
  TRewritten result;
  if (!ARewrite(content, result.Document)) {
    // Nothing to replace, but what killed savers left behind still goes.
    RemoveStaleTemporaries(folder.Get(), path.Name);
    result.Stamp = content.Stamp;
    return result;
  }
  std::optional<mode_t> mode;
  if (content.Stamp.Exists) mode = content.Mode;
  struct stat written {};
  if (ReplaceFileAt(folder.Get(), path.Name, result.Document->Serialize(), mode, &written) != 0)
    RaiseWriteError(AFileName);
  result.Stamp = TFileStamp::Of(written);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Changes, applied to the file at once or gathered by an update scope

struct TIniChange {
  enum class TKind : uint8_t { SetValue, DeleteKey, EraseSection };
  TKind Kind;
  std::string Section;
  std::string Key;
  std::string Value;
  TIniNameSpelling Spelling = TIniNameSpelling::KeepFile;

  bool ApplyTo(TIniDocument& ADocument) const {
    switch (Kind) {
      case TKind::SetValue: return ADocument.SetValue(Section, Key, Value, Spelling);
      case TKind::DeleteKey: return ADocument.DeleteKey(Section, Key);
      case TKind::EraseSection: return ADocument.EraseSection(Section);
    }
    return false;
  }
};

struct TIniUpdateScope::TState {
  std::string FileName;
  std::string Identity;
  // A child forked inside the scope inherits a copy of it; the copy is not the child's.
  pid_t Owner = ::getpid();
  // The file as the scope first read it (null before), with the scope's changes applied.
  std::shared_ptr<TIniDocument> Document;
  TFileStamp BaseStamp;
  bool Changed = false;  // Document's text differs from the file as read
  // Every change in order, replayed at Commit when the file changed in the meantime.
  std::vector<TIniChange> Changes;

  // Reads the file on first use; returns 0 or the errno of the failure.
  int Read() {
    if (Document) return 0;
    TFileContent content;
    if (const int error = ReadFileAt(AT_FDCWD, FileName, content); error != 0) return error;
    Document = ParseContent(content);
    BaseStamp = content.Stamp;
    return 0;
  }

  const std::shared_ptr<TIniDocument>& ReadDocument() {
    if (const int error = Read(); error != 0) RaiseReadError(FileName, error);
    return Document;
  }

  // A file that cannot be read cannot be rewritten either: the write fails as it would
  // outside the scope.
  void Record(const TIniChange& AChange) {
    if (Read() != 0) RaiseWriteError(FileName);
    Changed = AChange.ApplyTo(*Document) || Changed;
    Changes.push_back(AChange);
  }

  // The file as Commit must write it: the scope's document when nobody changed the file
  // since the scope read it, else the current file with every change replayed on it.
  bool Rebase(const TFileContent& ACurrent, std::shared_ptr<TIniDocument>& ADocument) const {
    if (Document && ACurrent.Stamp == BaseStamp) {
      ADocument = Document;
      return Changed;
    }
    ADocument = ParseContent(ACurrent);
    bool changed = false;
    for (const TIniChange& change : Changes) changed = change.ApplyTo(*ADocument) || changed;
    return changed;
  }
};

namespace {

using TOpenScopes = TThreadFileScopes<TIniUpdateScope::TState>;

}  // namespace

TIniUpdateScope::TIniUpdateScope(std::string AFileName) : FFileName(std::move(AFileName)) {
  if (TOpenScopes::Find(FFileName) != nullptr) return;
  FState = std::make_unique<TState>();
  FState->FileName = FFileName;
  FState->Identity = FileIdentity(FFileName);
  TOpenScopes::Open(FState.get());
}

TIniUpdateScope::~TIniUpdateScope() {
  if (FState) TOpenScopes::Close(FState.get());
}

void TIniUpdateScope::Commit() {
  if (!FState) return;
  TOpenScopes::Close(FState.get());
  const std::unique_ptr<TState> state = std::move(FState);
  if (state->Changes.empty() || state->Owner != ::getpid()) return;
  RewriteLocked(FFileName, [&](const TFileContent& ACurrent, std::shared_ptr<TIniDocument>& ADocument) {
    return state->Rebase(ACurrent, ADocument);
  });
}

// ---------------------------------------------------------------------------------------
// TIniFile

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

TIniFile::TIniFile(std::string AFileName) : FFileName(std::move(AFileName)), FCache(std::make_unique<TCache>()) {}

TIniFile::~TIniFile() = default;

// The file as it is on disk now, parsed again only when it changed since the last look;
// inside an update scope, the scope's document.
std::shared_ptr<const TIniDocument> TIniFile::Document() const {
  if (TIniUpdateScope::TState* scope = TOpenScopes::Find(FFileName)) return scope->ReadDocument();
  TFileStamp current;
  struct stat status {};
  if (::stat(FFileName.c_str(), &status) == 0) {
    current = TFileStamp::Of(status);
  } else if (!IsMissing(errno)) {
    RaiseReadError(FFileName, errno);
  }
  {
    std::lock_guard guard(FCache->Lock);
    if (FCache->Document && FCache->Stamp == current) return FCache->Document;
  }
  TFileContent content;
  if (const int error = ReadFileAt(AT_FDCWD, FFileName, content); error != 0) RaiseReadError(FFileName, error);
  std::shared_ptr<const TIniDocument> document = ParseContent(content);
  FCache->Remember(document, content.Stamp);
  return document;
}

void TIniFile::Modify(const TIniChange& AChange) {
  if (TIniUpdateScope::TState* scope = TOpenScopes::Find(FFileName)) return scope->Record(AChange);
  TRewritten written =
      RewriteLocked(FFileName, [&](const TFileContent& AContent, std::shared_ptr<TIniDocument>& ADocument) {
        ADocument = ParseContent(AContent);
        return AChange.ApplyTo(*ADocument);
      });
  FCache->Remember(std::move(written.Document), written.Stamp);
}

std::string TIniFile::ReadString(std::string_view ASection, std::string_view AIdent, std::string_view ADefault) const {
  const std::optional<std::string> value = Document()->Value(ASection, AIdent);
  return value ? std::string(Utf16Left(*value, MaxValueLength)) : std::string(ADefault);
}

void TIniFile::WriteString(std::string_view ASection, std::string_view AIdent, std::string_view AValue) {
  Modify({TIniChange::TKind::SetValue, std::string(ASection), std::string(AIdent), std::string(AValue),
          FExactNames ? TIniNameSpelling::AsWritten : TIniNameSpelling::KeepFile});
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
  Modify({TIniChange::TKind::EraseSection, std::string(ASection), {}, {}});
}

void TIniFile::DeleteKey(std::string_view ASection, std::string_view AIdent) {
  Modify({TIniChange::TKind::DeleteKey, std::string(ASection), std::string(AIdent), {}});
}

}  // namespace didu
