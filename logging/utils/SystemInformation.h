// The one-line operating-system description of TQLXLoggerUtils::GetSystemInformation,
// built from /etc/os-release and uname(2). The facts are gathered and formatted
// separately so the formatting can be checked for any system. docs/platform.md explains
// how the Linux facts fill the fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace didu {

struct TSystemFacts {
  std::string Name;              // product name: os-release NAME, else the kernel's name
  std::string DisplayVersion;    // release of the distribution: os-release VERSION_ID
  int32_t Major = 0;             // kernel release "6.1.44": 6
  int32_t Minor = 0;             //                          1
  int32_t Build = 0;             //                          44
  int32_t ServicePackMajor = 0;  // Linux has no service packs: always 0 here
  bool Is64Bit = false;
};

// The three shapes, with edition "64-bit Edition" or "32-bit Edition":
//   with a display version:  "Name (Version 12, OS Build 6.1, 64-bit Edition)"
//                            where OS Build is the kernel's major.minor;
//   with a service pack:     "Name Service Pack 2 (Version 6.1, Build 44, 64-bit Edition)";
//   otherwise:               "Name (Version 6.1, Build 44, 64-bit Edition)".
std::string FormatSystemInformation(const TSystemFacts& AFacts);

// KEY=value assignments of an os-release file; quoted values are unquoted and their
// backslash escapes resolved; comments, blank and malformed lines are skipped.
std::map<std::string, std::string> ParseOsRelease(std::string_view AContent);

// Fills Major, Minor and Build from a kernel release such as "6.1.0-13-amd64" or
// "6.18.44-fc-v2633"; missing or out-of-range numbers stay 0.
void ParseKernelRelease(std::string_view ARelease, TSystemFacts& AFacts);

// Whether a machine name from uname, such as "x86_64" or "aarch64", is a 64-bit one.
bool IsMachine64Bit(std::string_view AMachine);

// The facts of the running system.
TSystemFacts CurrentSystemFacts();

}  // namespace didu
