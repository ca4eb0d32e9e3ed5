// The text form of a registry subtree that `diduzedido-reg export` writes and `import`
// reads (docs/registry-tool.md describes it):
//
//   DIDUzedido Registry 1
//
//   [HKEY_CURRENT_USER\SOFTWARE\Vendor\App]
//   "Filters"="0;1;2;3"
//   "Active"=dword:00000001
//   @="the value with the empty name"
//
// Quoted names and strings escape \\ \" \r \n \t and any other byte that is a control
// character or not part of valid UTF-8 as \xHH. Key names in a key line are separated by
// "\", so they escape with "%": %25 for "%" itself, %HH for control characters and bytes
// that are not valid UTF-8. Parsing accepts exactly what formatting produces, plus blank
// lines, ";" comments and CR LF line ends; anything else is refused with its line number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace didu::regtool {

inline constexpr std::string_view kRegTextHeader = "DIDUzedido Registry 1";
inline constexpr std::string_view kRootKeyName = "HKEY_CURRENT_USER";

enum class TRegTextValueKind : uint8_t { String, Dword };

struct TRegTextValue {
  std::string Name;  // "" is the key's default value, written as @
  TRegTextValueKind Kind = TRegTextValueKind::String;
  std::string Text;    // String only
  uint32_t Dword = 0;  // Dword only
  bool operator==(const TRegTextValue&) const = default;
};

// One key line and the values below it. Path holds the key names below the root, so an
// empty path is HKEY_CURRENT_USER itself.
struct TRegTextKey {
  std::vector<std::string> Path;
  std::vector<TRegTextValue> Values;
  bool operator==(const TRegTextKey&) const = default;
};

// Input that is not in the text form; Line counts from 1.
class ERegTextError : public std::runtime_error {
 public:
  ERegTextError(size_t ALine, const std::string& AReason)
      : std::runtime_error("line " + std::to_string(ALine) + ": " + AReason), FLine(ALine) {}
  size_t Line() const noexcept { return FLine; }

 private:
  size_t FLine;
};

// The keys of the text in their order; raises ERegTextError for the first bad line.
std::vector<TRegTextKey> ParseRegText(std::string_view AText);

// The header, then each key line with its value lines, keys separated by a blank line.
std::string FormatRegText(const std::vector<TRegTextKey>& AKeys);

// "[HKEY_CURRENT_USER\...]" for a path below the root.
std::string FormatKeyLine(const std::vector<std::string>& APath);
// "\"Name\"", or "@" for the empty name.
std::string FormatValueName(std::string_view AName);
// FormatValueName, "=" and the value.
std::string FormatValueLine(const TRegTextValue& AValue);
// One key name as it appears in a key line.
std::string EscapeKeyName(std::string_view AName);

// A key path as users write it on the command line: the names of a key line, with or
// without the root name or a leading "\"; one trailing "\" is ignored and "" is the
// root. Raises std::invalid_argument for an empty name, a bad escape or another root.
std::vector<std::string> ParseKeyPath(std::string_view AText);

}  // namespace didu::regtool
