/*
 * Builds the one-line system description. CurrentSystemFacts reads os-release (the administrator's
 * copy, else the vendor's) and uname(2). ParseOsRelease turns the file into a key/value map, and
 * ParseKernelRelease splits the kernel release into three numbers. FormatSystemInformation renders
 * the gathered facts. When uname fails, the name falls back to "Linux", the kernel numbers stay 0,
 * and bitness comes from this build's pointer size.
 */
#include "utils/SystemInformation.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <diduzedido/utils/LoggerUtils.h>

namespace didu {
namespace {

// CR is trimmed too, so files with CR LF line ends parse like LF ones. A line of blanks alone
// becomes empty.
std::string_view Trim(std::string_view AText) {
  size_t first = AText.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = AText.find_last_not_of(" \t\r");
  return AText.substr(first, last - first + 1);
}

// Keys may hold only ASCII letters, digits and underscores; an empty key is rejected.
bool IsValidKey(std::string_view AKey) {
  if (AKey.empty()) return false;
  for (char c : AKey) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// A shell-quoted value: "..." with \ escaping $ " \ `, or '...' taken literally. An
// unterminated quote yields nothing.
bool Unquote(std::string_view AValue, std::string& AResult) {
  // An unquoted value is taken verbatim, blanks and backslashes included.
  if (AValue.empty() || (AValue.front() != '"' && AValue.front() != '\'')) {
    AResult.assign(AValue);
    return true;
  }
  char quote = AValue.front();
  AResult.clear();
  for (size_t i = 1; i < AValue.size(); ++i) {
    char c = AValue[i];
    // The closing quote must be the last character: "a"b fails, and its line is dropped.
    if (c == quote) return i + 1 == AValue.size();
    // A backslash before any other character stays literal, so "a\nb" keeps both the backslash and
    // the n.
    if (quote == '"' && c == '\\' && i + 1 < AValue.size() &&
        std::string_view("$\"\\`").find(AValue[i + 1]) != std::string_view::npos) {
      c = AValue[++i];
    }
    AResult += c;
  }
  return false;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const char* APath) {
  std::ifstream file(APath, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::map<std::string, std::string> OsRelease() {
  // /etc/os-release is the administrator's copy; the vendor's one is the fallback.
  std::string content = ReadFile("/etc/os-release");
  // An existing but empty /etc/os-release also falls through to the vendor copy.
  if (content.empty()) content = ReadFile("/usr/lib/os-release");
  return ParseOsRelease(content);
}

// An empty value counts as missing, so NAME= yields the fallback.
std::string ValueOr(const std::map<std::string, std::string>& AValues, const std::string& AKey, std::string AFallback) {
  auto found = AValues.find(AKey);
  return found != AValues.end() && !found->second.empty() ? found->second : std::move(AFallback);
}

}  // namespace

std::string FormatSystemInformation(const TSystemFacts& AFacts) {
  std::string edition = AFacts.Is64Bit ? "64-bit Edition" : "32-bit Edition";
  std::string version = std::to_string(AFacts.Major) + "." + std::to_string(AFacts.Minor);
  // Example: NAME "Debian GNU/Linux", VERSION_ID "12", kernel 6.1 on 64 bits gives "Debian
  // GNU/Linux (Version 12, OS Build 6.1, 64-bit Edition)". Build is not shown in this shape.
  if (!AFacts.DisplayVersion.empty()) {
    return AFacts.Name + " (Version " + AFacts.DisplayVersion + ", OS Build " + version + ", " + edition + ")";
  }
  std::string servicePack =
      AFacts.ServicePackMajor > 0 ? " Service Pack " + std::to_string(AFacts.ServicePackMajor) : std::string();
  return AFacts.Name + servicePack + " (Version " + version + ", Build " + std::to_string(AFacts.Build) + ", " +
         edition + ")";
}

std::map<std::string, std::string> ParseOsRelease(std::string_view AContent) {
  std::map<std::string, std::string> result;
  while (!AContent.empty()) {
    size_t end = AContent.find('\n');
    std::string_view line = Trim(AContent.substr(0, end));
    // A last line without a newline has end == npos: it is taken whole and then the rest is
    // emptied.
    AContent.remove_prefix(end == std::string_view::npos ? AContent.size() : end + 1);
    size_t equals = line.find('=');
    // Comments are recognised after trimming, so indented ones are skipped too.
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string value;
    // A key with a blank before "=" fails IsValidKey and is dropped. A repeated key keeps its last
    // value.
    if (IsValidKey(key) && Unquote(line.substr(equals + 1), value)) result[std::string(key)] = std::move(value);
  }
  return result;
}

void ParseKernelRelease(std::string_view ARelease, TSystemFacts& AFacts) {
  // The fields are zeroed first, so a parse that stops early leaves the remaining ones 0.
  AFacts.Major = AFacts.Minor = AFacts.Build = 0;
  const char* position = ARelease.data();
  const char* end = ARelease.data() + ARelease.size();
  for (int32_t* field : {&AFacts.Major, &AFacts.Minor, &AFacts.Build}) {
    uint32_t number = 0;
    auto [next, error] = std::from_chars(position, end, number);
    // from_chars reports overflow past uint32 as an error, and the INT32_MAX test catches the
    // rest. In both cases this field and the later ones stay 0.
    if (error != std::errc() || number > static_cast<uint32_t>(INT32_MAX)) return;
    *field = static_cast<int32_t>(number);
    // "6.1.0-13-amd64" yields 6, 1, 0. "5-rc1" stops after Major 5, leaving Minor and Build 0.
    if (next == end || *next != '.') return;
    position = next + 1;
  }
}

bool IsMachine64Bit(std::string_view AMachine) {
  // Names holding "64", such as x86_64, aarch64 or ppc64le, count as 64-bit. s390x and alpha do
  // not hold "64" and are listed by name.
  return AMachine.find("64") != std::string_view::npos || AMachine == "s390x" || AMachine == "alpha";
}

TSystemFacts CurrentSystemFacts() {
  utsname system{};
  bool haveUname = uname(&system) == 0;
  auto osRelease = OsRelease();
  TSystemFacts facts;
  facts.Name = ValueOr(osRelease, "NAME", haveUname ? system.sysname : "Linux");
  facts.DisplayVersion = ValueOr(osRelease, "VERSION_ID", "");
  if (haveUname) {
    ParseKernelRelease(system.release, facts);
    facts.Is64Bit = IsMachine64Bit(system.machine);
  } else {
    facts.Is64Bit = sizeof(void*) == 8;
  }
  return facts;
}

std::string TQLXLoggerUtils::GetSystemInformation() { return FormatSystemInformation(CurrentSystemFacts()); }

}  // namespace didu
