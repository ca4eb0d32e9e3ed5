// Process and thread identity, the user's language and the host address.
#include "utils/Probes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <langinfo.h>
#include <locale.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/ForkSafeMutex.h"
#include "rtl/Immortal.h"

namespace didu {
namespace {

// Every entry carries both identifiers and a system call costs about a microsecond, so
// each is asked once: per thread for the thread ID, per process for the process ID. A
// forked child is a new process whose forking thread has a new ID too; the fork hook
// clears both caches there. 0 means "not read yet": no thread or process has ID 0.
thread_local uint32_t tCachedThreadID = 0;
std::atomic<uint32_t> gCachedProcessID{0};

void ForgetIdentityInChild() {
  tCachedThreadID = 0;
  gCachedProcessID.store(0, std::memory_order_relaxed);
}

void RegisterForkHookOnce() {
  static const bool registered = (pthread_atfork(nullptr, nullptr, &ForgetIdentityInChild), true);
  (void)registered;
}

bool IsLanguageCode(std::string_view AText) {
  if (AText.size() < 2 || AText.size() > 3) return false;
  for (char c : AText) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// What the installed locale data says, when the locale exists: the ISO 639-1 code, or
// the ISO 639-2 terminology code for languages that have no two-letter one. Empty when
// the locale is not installed or has no code (the C locale).
std::string InstalledLocaleLanguage(const std::string& ALocaleName) {
  // A name with a slash is a file path to glibc; a language probe has no business there.
  if (ALocaleName.find('/') != std::string::npos) return {};
  locale_t locale = newlocale(LC_ADDRESS_MASK, ALocaleName.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  std::string code = nl_langinfo_l(_NL_ADDRESS_LANG_AB, locale);
  if (!IsLanguageCode(code)) code = nl_langinfo_l(_NL_ADDRESS_LANG_TERM, locale);
  freelocale(locale);
  return IsLanguageCode(code) ? code : std::string();
}

// Loading locale data reads files on every newlocale call, and glibc 2.36 also leaks a
// few bytes per call while LOCPATH is set; the answer only changes with the locale name
// or the search path, so the last one is kept.
struct TLastLanguage {
  TForkSafeMutex Lock;
  std::optional<std::string> Key;
  std::string Language;
};

std::string InstalledLocaleLanguageCached(const std::string& ALocaleName) {
  static TImmortal<TLastLanguage> last;
  const char* searchPath = std::getenv("LOCPATH");
  std::string key = ALocaleName + '\0' + (searchPath != nullptr ? searchPath : "");
  std::lock_guard lock(last->Lock);
  if (key != last->Key) {
    last->Language = InstalledLocaleLanguage(ALocaleName);
    last->Key = std::move(key);
  }
  return last->Language;
}

struct TInterfaceListDeleter {
  void operator()(ifaddrs* AList) const noexcept { freeifaddrs(AList); }
};
using TInterfaceList = std::unique_ptr<ifaddrs, TInterfaceListDeleter>;

TInterfaceList ReadInterfaceList() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    RaiseLastOSError(errno);
  }
  return TInterfaceList(list);
}

std::string AddressText(const sockaddr* AAddress) {
  char text[INET6_ADDRSTRLEN] = {};
  const char* written = nullptr;
  if (AAddress->sa_family == AF_INET) {
    sockaddr_in address{};
    std::memcpy(&address, AAddress, sizeof address);
    written = inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  } else {
    sockaddr_in6 address{};
    std::memcpy(&address, AAddress, sizeof address);
    written = inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
  }
  return written != nullptr ? text : "";
}

std::vector<TLocalAddress> LocalAddresses() {
  TInterfaceList list = ReadInterfaceList();
  std::vector<TLocalAddress> result;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    result.push_back({family == AF_INET ? TIPVersion::Id_IPv4 : TIPVersion::Id_IPv6, AddressText(entry->ifa_addr),
                      entry->ifa_name != nullptr ? entry->ifa_name : "", (entry->ifa_flags & IFF_UP) != 0,
                      (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  return result;
}

}  // namespace

std::string SelectHostAddress(std::span<const TLocalAddress> AAddresses) {
  for (const TLocalAddress& address : AAddresses) {
    if (address.IPVersion == TIPVersion::Id_IPv4 && address.InterfaceUp && !address.Loopback) return address.Address;
  }
  return {};
}

std::string LanguageOfLocaleName(std::string_view ALocaleName) {
  std::string_view language = ALocaleName.substr(0, ALocaleName.find_first_of("_.@"));
  return IsLanguageCode(language) ? std::string(language) : "en";
}

std::string UserMessagesLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

uint32_t TQLXLoggerUtils::GetThreadID() {
  if (tCachedThreadID == 0) {
    RegisterForkHookOnce();
    tCachedThreadID = static_cast<uint32_t>(gettid());
  }
  return tCachedThreadID;
}

uint32_t TQLXLoggerUtils::GetProcessID() {
  uint32_t cached = gCachedProcessID.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  RegisterForkHookOnce();
  cached = static_cast<uint32_t>(getpid());
  gCachedProcessID.store(cached, std::memory_order_relaxed);
  return cached;
}

std::string TQLXLoggerUtils::GetCurrentLangID() {
  std::string name = UserMessagesLocaleName();
  std::string installed = InstalledLocaleLanguageCached(name);
  return installed.empty() ? LanguageOfLocaleName(name) : installed;
}

std::string TQLXLoggerUtils::GetIPAddress() { return SelectHostAddress(LocalAddresses()); }

}  // namespace didu
