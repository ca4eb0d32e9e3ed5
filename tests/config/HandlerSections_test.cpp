#include "config/HandlerSections.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

namespace didu {
namespace {

// A registered class that is not an output handler.
class TNotAHandler : public TPersistent {};

}  // namespace
}  // namespace didu

DIDU_REFLECT(HandlerSectionsTestTypes) {
  using namespace didu;
  ReflectClass<TNotAHandler, TPersistent>("TNotAHandler").Constructor<>();
  RegisterClass(TypeInfoOf<TNotAHandler>());
}

namespace didu {
namespace {

using Kind = THandlerSectionKind;

TEST(ParseHandlerSectionName, SplitsIntoKindKeyClassAndName) {
  struct TCase {
    std::string_view Name;
    Kind ExpectedKind;
    std::string_view Key, Class, HandlerName;
  };
  const TCase cases[] = {
      {"Unmanaged.0.TQLXLoggerTextOutputHandler.Main", Kind::Unmanaged, "Unmanaged.0", "TQLXLoggerTextOutputHandler",
       "Main"},
      {"Managed.1.TQLXLoggerConsoleOutputHandler", Kind::Managed, "Managed.1", "TQLXLoggerConsoleOutputHandler", ""},
      {"Managed.2.TX.a.b", Kind::Managed, "Managed.2", "TX", "a"},  // parts past the fourth are ignored
      {"Managed.0", Kind::Managed, "Managed.0", "", ""},
      {"Unmanaged.", Kind::Unmanaged, "Unmanaged.", "", ""},
      {"Managed..T", Kind::Managed, "Managed.", "T", ""},
      // Only the exact, case-sensitive prefixes select a handler section.
      {"managed.0.TX", Kind::None, "", "", ""},
      {"UNMANAGED.0.TX", Kind::None, "", "", ""},
      {"Managed", Kind::None, "", "", ""},
      {"ManagedX.0.TX", Kind::None, "", "", ""},
      {"General", Kind::None, "", "", ""},
      {"", Kind::None, "", "", ""},
  };
  for (const TCase& c : cases) {
    const THandlerSectionName parsed = ParseHandlerSectionName(c.Name);
    EXPECT_EQ(parsed.Kind, c.ExpectedKind) << c.Name;
    EXPECT_EQ(parsed.HandlerKey, c.Key) << c.Name;
    EXPECT_EQ(parsed.ClassName, c.Class) << c.Name;
    EXPECT_EQ(parsed.HandlerName, c.HandlerName) << c.Name;
  }
}

TEST(HandlerOwnSectionName, AddsClassAndNameOnlyWhenNamed) {
  TQLXLoggerConsoleOutputHandler handler;
  EXPECT_EQ(MakeHandlerKey(Kind::Managed, 12), "Managed.12");
  EXPECT_EQ(HandlerOwnSectionName("Managed.1", handler), "Managed.1.TQLXLoggerConsoleOutputHandler");
  handler.SetName("Main");
  EXPECT_EQ(HandlerOwnSectionName(MakeHandlerKey(Kind::Unmanaged, 0), handler),
            "Unmanaged.0.TQLXLoggerConsoleOutputHandler.Main");
}

TEST(ResolveHandlerClass, KnowsOnlyRegisteredHandlerClasses) {
  EXPECT_EQ(ResolveHandlerClass("TQLXLoggerTextOutputHandler"), TypeInfoOf<TQLXLoggerTextOutputHandler>());
  EXPECT_EQ(ResolveHandlerClass("TQLXLoggerConsoleOutputHandler"), TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
  ASSERT_NE(GetClass("TNotAHandler"), nullptr);
  EXPECT_EQ(ResolveHandlerClass("TNotAHandler"), nullptr);
  EXPECT_EQ(ResolveHandlerClass("TQLXLoggerTCPOutputHandler"), nullptr);
  EXPECT_EQ(ResolveHandlerClass("TQLXLoggerCustomFileOutputHandler"), nullptr);  // abstract, never registered
  EXPECT_EQ(ResolveHandlerClass(""), nullptr);
}

TEST(FindHandlerByName, TakesTheFirstExactMatch) {
  TQLXLoggerConsoleOutputHandler unnamed, first, second, other;
  first.SetName("Main");
  second.SetName("Main");
  other.SetName("main");
  const TQLXLoggerOutputHandlers handlers{&other, &unnamed, &first, &second};
  EXPECT_EQ(FindHandlerByName(handlers, "Main"), &first);
  EXPECT_EQ(FindHandlerByName(handlers, ""), &unnamed);
  EXPECT_EQ(FindHandlerByName(handlers, "MAIN"), nullptr);
}

TEST(CreateManagedHandler, AddsAHandlerOfTheClassToTheManagedList) {
  TQLXCustomLogger logger;
  const size_t before = logger.ManagedOutputHandlers().size();
  TQLXLoggerBaseOutputHandler* made =
      CreateManagedHandler(logger, TypeInfoOf<TQLXLoggerTextOutputHandler>(), /*AOwner=*/nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), "TQLXLoggerTextOutputHandler");
  EXPECT_TRUE(made->Name().empty());
  ASSERT_EQ(logger.ManagedOutputHandlers().size(), before + 1);
  EXPECT_EQ(logger.ManagedOutputHandlers().back().get(), made);
}

TEST(CreateManagedHandler, StopsAtTheLimitAConfigurationMayReach) {
  TQLXCustomLogger logger;  // holds its console handler already
  const TQLXLoggerBaseOutputHandlerClass console = TypeInfoOf<TQLXLoggerConsoleOutputHandler>();
  while (logger.ManagedOutputHandlers().size() < kMaxConfiguredManagedHandlers)
    ASSERT_NE(CreateManagedHandler(logger, console, nullptr), nullptr);
  try {
    CreateManagedHandler(logger, console, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& error) {
    EXPECT_EQ(error.Message(), "A configuration cannot give a logger more than 1024 managed handlers");
  }
  EXPECT_EQ(logger.ManagedOutputHandlers().size(), kMaxConfiguredManagedHandlers);
}

TEST(EncodeSetOrdinals, ListsOrdinalsAscending) {
  EXPECT_EQ(EncodeSetOrdinals(0), "");
  EXPECT_EQ(EncodeSetOrdinals(0b11110001), "0;4;5;6;7");
  EXPECT_EQ(EncodeSetOrdinals(0xFF), "0;1;2;3;4;5;6;7");
  EXPECT_EQ(EncodeSetOrdinals(0b10000000), "7");
}

TEST(DecodeSetOrdinals, TakesLowEightBitsOfEachIntegerAndStopsAtTheFirstBadElement) {
  struct TCase {
    std::string_view Text;
    uint8_t Bits;
    std::optional<std::string> Bad;
  };
  const TCase cases[] = {
      {"", 0, std::nullopt},
      {"0;4;5;6;7", 0b11110001, std::nullopt},
      {"7;0;7", 0b10000001, std::nullopt},  // order and repeats do not matter
      {"256", 0b1, std::nullopt},           // low eight bits: ordinal 0
      {"263", 0b10000000, std::nullopt},    // 263 = 256 + 7
      {"9;-1;255;8", 0, std::nullopt},      // out of 0..7 after the cut: ignored
      {" 3;+2", 0b1100, std::nullopt},      // leading blanks and a sign
      {"$5;0x6;0X1", 0b1100010, std::nullopt},
      {"0;;1", 0b1, ""},  // the empty element stops the reading
      {"1;", 0b10, ""},
      {";1", 0, ""},
      {"2;x;3", 0b100, "x"},
      {"1 ;2", 0, "1 "},                  // nothing may follow the digits
      {"4294967296;1", 0, "4294967296"},  // not a 32-bit integer
      {"1.0", 0, "1.0"},
  };
  for (const TCase& c : cases) {
    const TSetDecoding decoding = DecodeSetOrdinals(c.Text);
    EXPECT_EQ(decoding.Bits, c.Bits) << c.Text;
    EXPECT_EQ(decoding.BadElement, c.Bad) << c.Text;
  }
}

TEST(RaiseInvalidSetElement, NamesTheElementAndTheIntegerType) {
  try {
    RaiseInvalidSetElement("x");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid integer value for Integer type");
  }
}

}  // namespace
}  // namespace didu
