// The pure halves of the environment probes of TQLXLoggerUtils, split from the system
// calls so their decisions can be checked on any input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace didu {

enum class TIPVersion : uint8_t { Id_IPv4, Id_IPv6 };

// One address of one network interface, as the host lists it.
struct TLocalAddress {
  TIPVersion IPVersion = TIPVersion::Id_IPv4;
  std::string Address;  // dotted or colon text
  std::string InterfaceName;
  bool InterfaceUp = false;
  bool Loopback = false;
};

// The host address a log entry carries: the first IPv4 address, in list order, of an
// interface that is up and not a loopback; empty when there is none.
std::string SelectHostAddress(std::span<const TLocalAddress> AAddresses);

// The ISO 639 code in a locale name such as "de_DE.UTF-8", "ast_ES@euro" or "fr":
// the two or three lower-case letters before the territory, codeset and modifier.
// "en" for C, POSIX, their variants ("C.UTF-8") and anything else without a code.
std::string LanguageOfLocaleName(std::string_view ALocaleName);

// The locale name glibc uses for messages: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG; "C" when none is set.
std::string UserMessagesLocaleName();

}  // namespace didu
