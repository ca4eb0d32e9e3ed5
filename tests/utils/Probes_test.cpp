/*
 * Exercises the host probes: choosing a host address from a list of local addresses, reading a
 * language code from locale names and the locale variables, caching the process and thread
 * identifiers, and GetIPAddress. Three tests run this binary again as a child. A namespace-scope
 * initializer checks the child's environment variable during static initialization, before any
 * test; the child prints one result and leaves through _exit, so the parent only compares the
 * printed text. Tests that need localedef or private namespaces skip themselves when the host
 * cannot provide them.
 */
#include "utils/Probes.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;

// Builds an entry on "eth0" that is up and not loopback unless told otherwise; V6 entries are
// always up and never loopback.
TLocalAddress V4(std::string AAddress, bool AUp = true, bool ALoopback = false) {
  return {TIPVersion::Id_IPv4, std::move(AAddress), "eth0", AUp, ALoopback};
}
TLocalAddress V6(std::string AAddress) { return {TIPVersion::Id_IPv6, std::move(AAddress), "eth0", true, false}; }

TEST(SelectHostAddress, FirstUsableIPv4InListOrder) {
  struct TCase {
    std::vector<TLocalAddress> Addresses;
    const char* Expected;
  };
  // The first IPv4 entry that is up and not loopback wins, whatever comes before it. With none, as
  // for an empty list, IPv6 only or loopback only, the result is empty.
  const TCase cases[] = {
      {{}, ""},
      {{V6("fe80::1"), V6("2001:db8::5")}, ""},
      {{V6("2001:db8::5"), V4("192.0.2.10")}, "192.0.2.10"},
      {{V4("192.0.2.10"), V4("198.51.100.7")}, "192.0.2.10"},
      {{V4("127.0.0.1", true, true), V4("192.0.2.10")}, "192.0.2.10"},
      {{V4("192.0.2.99", false), V4("192.0.2.10")}, "192.0.2.10"},
      {{V4("127.0.0.1", true, true)}, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(SelectHostAddress(c.Addresses), c.Expected);
}

TEST(LanguageOfLocaleName, TakesTheLanguageCode) {
  // The language is the lower-case code of two or three letters before "_", "." or "@". Anything
  // else, such as "C", "POSIX", an empty name, upper case, one letter or a path, gives "en".
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de"}, {"fr", "fr"},       {"ast_ES.UTF-8", "ast"},
      {"sr_RS@latin", "sr"}, {"pt.UTF-8", "pt"}, {"C", "en"},
      {"C.UTF-8", "en"},     {"POSIX", "en"},    {"", "en"},
      {"german", "en"},      {"DE_de", "en"},    {"e_X", "en"},
      {"/tmp/x", "en"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(LanguageOfLocaleName(name), expected) << name;
}

// Unsets the three locale variables for each test, so the host's settings cannot leak into the
// order checks.
class LanguageTest : public ::testing::Test {
 protected:
  TScopedEnv FAll{"LC_ALL", std::nullopt};
  TScopedEnv FMessages{"LC_MESSAGES", std::nullopt};
  TScopedEnv FLang{"LANG", std::nullopt};
};

TEST_F(LanguageTest, FollowsLcAllThenLcMessagesThenLang) {
  EXPECT_EQ(UserMessagesLocaleName(), "C");
  EXPECT_EQ(TQLXLoggerUtils::GetCurrentLangID(), "en");
  TScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(TQLXLoggerUtils::GetCurrentLangID(), "de");
  TScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
  EXPECT_EQ(TQLXLoggerUtils::GetCurrentLangID(), "fr");
  TScopedEnv emptyAll("LC_ALL", "");
  EXPECT_EQ(TQLXLoggerUtils::GetCurrentLangID(), "fr") << "an empty variable counts as unset";
  // LC_ALL, once set to a name, overrides both others, and "C.UTF-8" maps to "en".
  TScopedEnv all("LC_ALL", "C.UTF-8");
  EXPECT_EQ(TQLXLoggerUtils::GetCurrentLangID(), "en");
}

// The installed-locale test starts this binary again with a locale search path of its
// own. Before any test runs, the child prints the language it finds and ends (leaving
// alone the few bytes glibc's newlocale leaks while LOCPATH is set).
constexpr const char* LanguageChildVariable = "DIDU_TEST_LANGUAGE_CHILD";

[[maybe_unused]] const bool LanguageChildChecked = [] {
  if (std::getenv(LanguageChildVariable) != nullptr) {
    std::printf("%s\n", TQLXLoggerUtils::GetCurrentLangID().c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  return true;
}();

TEST(GetCurrentLangID, InstalledLocaleDataComesBeforeTheName) {
  // A locale whose name says "xx" but whose data is German shows which one was asked.
  test_support::TScratchDir locales;
  std::string locale = locales.File("xx_YY.ISO-8859-1");
  // Compiles de_DE data in ISO-8859-1 under a name of its own inside the scratch directory. The
  // compiled LC_ADDRESS file, not localedef's exit code, decides whether the test goes on.
  test_support::TChildResult made = test_support::RunChild({"localedef", "-i", "de_DE", "-f", "ISO-8859-1", locale});
  if (!std::filesystem::exists(locale + "/LC_ADDRESS")) {
    GTEST_SKIP() << "cannot compile a test locale (localedef: " << made.Output << ")";
  }
  // LOCPATH points the child's locale search at the scratch directory, and LC_ALL names the
  // compiled locale. "de" can only come from the data, since the name alone would give "xx".
  test_support::TChildResult child = test_support::RunChild(
      {test_support::SelfExecutable()},
      {std::string(LanguageChildVariable) + "=1", "LOCPATH=" + locales.Path().string(), "LC_ALL=xx_YY.ISO-8859-1"});
  ASSERT_EQ(child.ExitCode, 0) << child.Output;
  EXPECT_EQ(child.Output, "de\n");
}

TEST(Identifiers, MatchTheSystemsAndDifferPerThread) {
  EXPECT_EQ(TQLXLoggerUtils::GetProcessID(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(TQLXLoggerUtils::GetThreadID(), static_cast<uint32_t>(::gettid()));
  uint32_t otherCached = 0;
  uint32_t otherActual = 0;
  std::thread([&] {
    otherCached = TQLXLoggerUtils::GetThreadID();
    otherActual = static_cast<uint32_t>(::gettid());
  }).join();
  EXPECT_EQ(otherCached, otherActual);
  EXPECT_NE(otherCached, TQLXLoggerUtils::GetThreadID());
}

TEST(Identifiers, AreReadAgainInAForkedChild) {
  // Fill both caches in the parent first.
  uint32_t parentProcess = TQLXLoggerUtils::GetProcessID();
  uint32_t parentThread = TQLXLoggerUtils::GetThreadID();
  // The caches were filled before fork, so the child's identifiers only match its own getpid and
  // gettid if they are read again there. _exit keeps the child from running exit handlers.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool fresh = TQLXLoggerUtils::GetProcessID() == static_cast<uint32_t>(::getpid()) &&
                 TQLXLoggerUtils::GetThreadID() == static_cast<uint32_t>(::gettid()) &&
                 TQLXLoggerUtils::GetProcessID() != parentProcess && TQLXLoggerUtils::GetThreadID() != parentThread;
    ::_exit(fresh ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw its parent's identifiers";
}

TEST(GetIPAddress, IsEmptyOrDottedIPv4) {
  std::string address = TQLXLoggerUtils::GetIPAddress();
  in_addr parsed{};
  EXPECT_TRUE(address.empty() || ::inet_pton(AF_INET, address.c_str(), &parsed) == 1) << address;
}

// The host-address test starts this binary again in a private network namespace, whose
// only interface is a loopback. Before any test runs, the child prints what
// GetIPAddress finds with the loopback down and then up, and ends.
constexpr const char* HostAddressChildVariable = "DIDU_TEST_HOST_ADDRESS_CHILD";

// Reads the flags of "lo", adds IFF_UP and writes them back. The comma expression sets the flag
// only after the read succeeded, and a failed socket or a failed ioctl gives false. The zeroed
// request keeps the name terminated after strncpy.
bool BringLoopbackUp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up =
      fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
      (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP), ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) ::close(fd);
  return up;
}

[[noreturn]] void RunAsHostAddressChild() {
  std::printf("down=[%s]\n", TQLXLoggerUtils::GetIPAddress().c_str());
  if (!BringLoopbackUp()) {
    std::perror("bring lo up");
    ::_exit(3);
  }
  std::printf("up=[%s]\n", TQLXLoggerUtils::GetIPAddress().c_str());
  std::fflush(stdout);
  ::_exit(0);
}

[[maybe_unused]] const bool HostAddressChildChecked = [] {
  if (std::getenv(HostAddressChildVariable) != nullptr) RunAsHostAddressChild();
  return true;
}();

TEST(GetIPAddress, LoopbackOnlyHostHasNoAddress) {
  test_support::TChildResult probe = test_support::ProbeUnshare("--net");
  if (probe.ExitCode != 0) {
    GTEST_SKIP() << "private user and network namespaces are not permitted here (unshare: " << probe.Output << ")";
  }
  // --map-root-user makes the child root in its new user namespace, which lets it make the private
  // network namespace and raise the loopback there.
  test_support::TChildResult child =
      test_support::RunChild({"unshare", "--user", "--map-root-user", "--net", test_support::SelfExecutable()},
                             {std::string(HostAddressChildVariable) + "=1"});
  ASSERT_EQ(child.ExitCode, 0) << child.Output;
  // The address is empty both times: a loopback address is not reported, whether the interface is
  // down or up.
  EXPECT_EQ(child.Output, "down=[]\nup=[]\n");
}

}  // namespace
}  // namespace didu
