/*
 * Tests the pieces that build a one-line operating-system description: formatting gathered facts
 * into text, parsing os-release style key=value text, reading version numbers from a kernel
 * release string, and judging a machine name as 64-bit. The last test checks the live result only
 * against a pattern. Facts fixes Major, Minor and Build, so the format cases differ only in name,
 * display version, service pack and bitness.
 */
#include "utils/SystemInformation.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

namespace didu {
namespace {

// Major 6, Minor 1 and Build 44 are fixed so the expected strings show which numbers each shape
// uses: with a display version the text reads "OS Build 6.1" and 44 is absent, without one it
// reads "Version 6.1, Build 44".
TSystemFacts Facts(std::string AName, std::string ADisplayVersion, int32_t AServicePack, bool AIs64Bit) {
  TSystemFacts facts;
  facts.Name = std::move(AName);
  facts.DisplayVersion = std::move(ADisplayVersion);
  facts.Major = 6;
  facts.Minor = 1;
  facts.Build = 44;
  facts.ServicePackMajor = AServicePack;
  facts.Is64Bit = AIs64Bit;
  return facts;
}

TEST(FormatSystemInformation, TakesOneOfThreeShapes) {
  EXPECT_EQ(FormatSystemInformation(Facts("Debian GNU/Linux", "12", 0, true)),
            "Debian GNU/Linux (Version 12, OS Build 6.1, 64-bit Edition)");
  EXPECT_EQ(FormatSystemInformation(Facts("Debian GNU/Linux", "12", 3, true)),
            "Debian GNU/Linux (Version 12, OS Build 6.1, 64-bit Edition)")
      << "a display version takes precedence over a service pack";
  // With no display version, a nonzero service pack is appended to the name; the next case shows a
  // zero pack adds nothing.
  EXPECT_EQ(FormatSystemInformation(Facts("Linux", "", 2, false)),
            "Linux Service Pack 2 (Version 6.1, Build 44, 32-bit Edition)");
  EXPECT_EQ(FormatSystemInformation(Facts("Arch Linux", "", 0, true)),
            "Arch Linux (Version 6.1, Build 44, 64-bit Edition)");
}

TEST(ParseOsRelease, ReadsShellStyleAssignments) {
  auto values = ParseOsRelease(
      "# comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID='12'\r\n"
      "ID=debian\n"
      "  PRETTY_NAME=\"Say \\\"hi\\\" for \\$5\"  \n"
      "\n"
      "BROKEN=\"unterminated\n"
      "TRAILING=\"quoted\"junk\n"
      "not a line\n"
      "BAD KEY=x\n"
      "EMPTY=");
  // The expected map shows which lines are dropped: the comment, the blank line, the unterminated
  // quote, text after a closing quote, a line without '=', and a key containing a space. CRLF
  // endings, surrounding whitespace and backslash escapes inside double quotes are handled, and
  // EMPTY= keeps an empty value.
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"NAME", "Debian GNU/Linux"},
                                                        {"VERSION_ID", "12"},
                                                        {"ID", "debian"},
                                                        {"PRETTY_NAME", "Say \"hi\" for $5"},
                                                        {"EMPTY", ""}}));
}

TEST(ParseKernelRelease, TakesTheLeadingNumbers) {
  struct TCase {
    const char* Release;
    int32_t Major, Minor, Build;
  };
  // Digits stop at the first non-digit, so "6.8.0rc1" gives build 0; a leading minus sign and a
  // number too large for int32_t both leave all three fields at 0.
  const TCase cases[] = {
      {"6.1.0-13-amd64", 6, 1, 0}, {"6.18.44-fc-v2633", 6, 18, 44}, {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
      {"4.19", 4, 19, 0},          {"6.8.0rc1", 6, 8, 0},           {"", 0, 0, 0},
      {"-1.2.3", 0, 0, 0},         {"99999999999.1.1", 0, 0, 0},
  };
  for (const TCase& c : cases) {
    TSystemFacts facts;
    // Build starts at 77 so the cases expecting 0 show the parser overwrites Build even when the
    // release has no third number or is rejected outright.
    facts.Build = 77;
    ParseKernelRelease(c.Release, facts);
    EXPECT_EQ(facts.Major, c.Major) << c.Release;
    EXPECT_EQ(facts.Minor, c.Minor) << c.Release;
    EXPECT_EQ(facts.Build, c.Build) << c.Release;
  }
}

TEST(IsMachine64Bit, KnowsTheCommonMachineNames) {
  for (const char* machine : {"x86_64", "aarch64", "ppc64le", "riscv64", "s390x", "loongarch64"}) {
    EXPECT_TRUE(IsMachine64Bit(machine)) << machine;
  }
  for (const char* machine : {"i686", "armv7l", "s390", ""}) EXPECT_FALSE(IsMachine64Bit(machine)) << machine;
}

TEST(GetSystemInformation, DescribesTheRunningSystem) {
  // The pattern allows both format shapes, with or without "OS " before Build and with a dotted or
  // plain build number, since the running system decides which one appears.
  std::string text = TQLXLoggerUtils::GetSystemInformation();
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(.+ \(Version [^,]+, (OS )?Build \d+(\.\d+)?, (32|64)-bit Edition\))")))
      << text;
}

}  // namespace
}  // namespace didu
