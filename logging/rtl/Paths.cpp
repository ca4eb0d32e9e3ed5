/*
 * Each folder is found by falling back through environment variables, the password database, the
 * user-dirs file and fixed defaults. Every candidate is checked to be absolute and stripped of
 * trailing slashes. The helpers share no state, so each public call works its answer out afresh.
 */
#include "rtl/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace didu {
namespace {

bool IsAbsolute(std::string_view APath) { return !APath.empty() && APath.front() == '/'; }

// "/a/b/" -> "/a/b"; "/" stays "/".
std::string WithoutTrailingSlashes(std::string APath) {
  while (APath.size() > 1 && APath.back() == '/') APath.pop_back();
  return APath;
}

// Joins without doubling the slash when AFolder is the root.
std::string Join(const std::string& AFolder, std::string_view AName) {
  // "/" and "x" give "/x"; "/a" and "x" give "/a/x".
  return (AFolder == "/" ? std::string() : AFolder) + "/" + std::string(AName);
}

std::optional<std::string> AbsoluteEnvironmentPath(const char* AName) {
  const char* value = std::getenv(AName);
  // A relative value counts as unset, so that callers only ever get absolute folders.
  if (value == nullptr || !IsAbsolute(value)) return std::nullopt;
  return WithoutTrailingSlashes(value);
}

std::optional<std::string> PasswordDatabaseHome() {
  // sysconf may answer -1, and then 1024 bytes are tried first.
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // On ERANGE the buffer doubles up to 1 MiB; past that, ERANGE counts as a failure and nullopt
    // is answered.
    if (error == ERANGE && buffer.size() < (size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || !IsAbsolute(found->pw_dir)) return std::nullopt;
    return WithoutTrailingSlashes(found->pw_dir);
  }
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // A buffer that is too small fails with ERANGE. Any other failure, such as a removed working
  // directory, gives "/".
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string ReadWholeFile(const std::string& APath) {
  // A file that is missing or unreadable yields an empty string, so UserDirsEntry then finds no
  // entry.
  std::ifstream file(APath, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The text of a shell double-quoted word starting just after the opening quote; nullopt
// when the closing quote is missing. Backslash escapes only what the shell lets it escape.
std::optional<std::string> UnquoteDoubleQuoted(std::string_view AText) {
  std::string result;
  for (size_t i = 0; i < AText.size(); ++i) {
    char c = AText[i];
    if (c == '"') return result;
    // Before any other character the backslash stays: \$ gives $, but \x stays \x.
    if (c == '\\' && i + 1 < AText.size() && std::string_view("\\\"$`").find(AText[i + 1]) != std::string_view::npos) {
      c = AText[++i];
    }
    result += c;
  }
  return std::nullopt;
}

// The raw value of one "KEY=value" line for AKey, or nullopt when the line assigns
// something else or is malformed.
std::optional<std::string> AssignedValue(std::string_view ALine, std::string_view AKey) {
  size_t start = ALine.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  ALine.remove_prefix(start);
  // The key must be followed at once by '=': neither "KEY =" nor "KEYX=" matches.
  if (ALine.substr(0, AKey.size()) != AKey || ALine.substr(AKey.size(), 1) != "=") return std::nullopt;
  ALine.remove_prefix(AKey.size() + 1);
  if (ALine.substr(0, 1) == "\"") return UnquoteDoubleQuoted(ALine.substr(1));
  // An unquoted value ends at the first blank, tab or carriage return.
  return std::string(ALine.substr(0, ALine.find_first_of(" \t\r")));
}

// Resolves the two value forms xdg-user-dirs writes; anything else is not understood.
std::optional<std::string> ResolveUserDir(const std::string& AValue) {
  for (std::string_view home : {"$HOME", "${HOME}"}) {
    // The prefix must end the value or be followed by '/', so "$HOMEX" does not match.
    // "$HOME//Docs/" skips the slashes, joins "Docs/" to HomeFolder() and drops the trailing
    // slash, giving "<home>/Docs".
    if (AValue.compare(0, home.size(), home) == 0 && (AValue.size() == home.size() || AValue[home.size()] == '/')) {
      std::string_view rest = std::string_view(AValue).substr(home.size());
      if (rest.find_first_not_of('/') == std::string_view::npos) return HomeFolder();
      return WithoutTrailingSlashes(Join(HomeFolder(), rest.substr(rest.find_first_not_of('/'))));
    }
  }
  if (IsAbsolute(AValue)) return WithoutTrailingSlashes(AValue);
  return std::nullopt;
}

std::optional<std::string> UserDirsEntry(std::string_view AKey) {
  std::istringstream lines(ReadWholeFile(Join(ConfigHome(), "user-dirs.dirs")));
  std::optional<std::string> result;
  for (std::string line; std::getline(lines, line);) {
    if (auto value = AssignedValue(line, AKey)) {
      // A later assignment that resolves replaces an earlier one, so the last valid one wins; one
      // that fails to resolve keeps the earlier result.
      if (auto resolved = ResolveUserDir(*value)) result = std::move(resolved);
    }
  }
  return result;
}

// mkdir -p: every folder it makes gets AMode (as the umask allows). An existing folder
// is left as it is.
void MakeFolders(const std::string& APath, mode_t AMode) {
  // Only ENOENT, a missing parent, leads to recursion; success, EEXIST or any other error stops
  // here. Once the parents are made, the folder is tried again and the result is ignored.
  if (::mkdir(APath.c_str(), AMode) == 0 || errno != ENOENT) return;
  const size_t slash = APath.find_last_of('/');
  // A slash at position 0 means the parent is the root, which is not made.
  if (slash == std::string::npos || slash == 0) return;
  MakeFolders(APath.substr(0, slash), AMode);
  ::mkdir(APath.c_str(), AMode);
}

constexpr std::string_view DeletedMark = " (deleted)";

bool Exists(const std::string& APath) { return access(APath.c_str(), F_OK) == 0; }

std::optional<std::string> ProcSelfExe() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    // readlink writes no terminator and truncates silently, so a length that fills the buffer
    // doubles it and reads again.
    if (static_cast<size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(length));
      // The mark is cut only when no file exists under the full name, so a real file whose name
      // ends that way keeps it.
      if (path.ends_with(DeletedMark) && !Exists(path)) path.resize(path.size() - DeletedMark.size());
      return path;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string HomeFolder() {
  if (auto home = AbsoluteEnvironmentPath("HOME")) return *home;
  if (auto home = PasswordDatabaseHome()) return *home;
  return CurrentDirectory();
}

std::string ConfigHome() {
  if (auto config = AbsoluteEnvironmentPath("XDG_CONFIG_HOME")) return *config;
  return Join(HomeFolder(), ".config");
}

std::string DocumentsFolder() {
  if (auto documents = AbsoluteEnvironmentPath("XDG_DOCUMENTS_DIR")) return *documents;
  if (auto documents = UserDirsEntry("XDG_DOCUMENTS_DIR")) return *documents;
  return Join(HomeFolder(), "Documents");
}

std::string EnsureDocumentsFolder() {
  std::string folder = DocumentsFolder();
  // The folder's mode is 0700 masked by the umask. Failures are ignored.
  MakeFolders(folder, 0700);
  return folder;
}

std::string ExecutablePath() {
  if (auto path = ProcSelfExe()) return *path;
  // This name may be relative, unlike the /proc link.
  return program_invocation_name;
}

std::string ExecutableName() {
  std::string path = ExecutablePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace didu
