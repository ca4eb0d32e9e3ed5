/*
 * Tests the helpers that link configuration sections to output handlers, each one on its own. A
 * section name has the form Kind.Index.Class.Name. The tests check that such names are split apart
 * and built back, that a class name is resolved only to a registered handler class, that a handler
 * is found in a list by its name, and that a logger's managed list grows only up to a fixed limit.
 */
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

// Registers TNotAHandler by name so that GetClass finds it. The resolve test then shows that a
// class can be registered and still be refused because it is not an output handler.
DIDU_REFLECT(HandlerSectionsTestTypes) {
  using namespace didu;
  ReflectClass<TNotAHandler, TPersistent>("TNotAHandler").Constructor<>();
  RegisterClass(TypeInfoOf<TNotAHandler>());
}

namespace didu {
namespace {

using Kind = THandlerSectionKind;

// The key is the first two dot-separated parts, kept as written, so "Managed..T" gives key
// "Managed." with class "T", and "Unmanaged." keeps its trailing dot. The third part is the class
// and the fourth is the handler name. A missing part reads as empty. A name without an exact
// prefix gives kind None, with all three texts empty.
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

// The key joins the kind and the index with a dot, so 12 gives "Managed.12". The handler's own
// section name adds the class, and adds the handler's name only when it is not empty. An unnamed
// handler's section therefore has three parts and a named one has four.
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

// List order decides between the two handlers named "Main". Matching is case-sensitive, so "MAIN"
// finds nothing. An empty name is matched like any other and finds the unnamed handler.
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

// The new handler comes back unnamed, and it is the same object the managed list holds at its
// back.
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

// A fresh logger already holds one handler, so the loop adds the limit less one. The next call
// must throw and leave the list at exactly the limit, which the message gives as 1024.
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

}  // namespace
}  // namespace didu
