/*
 * Tests of how a logger routes each entry through its handlers. They cover the dispatch order
 * across borrowed handlers, owned (managed) handlers and the OnOutput callback, and how
 * unregistering by pointer, class or array treats each list. They also cover activation, Clear,
 * creating handlers from a class by argument count, and what a throwing handler does to the entry
 * and its ID. TJournalHandler writes tag plus ID into one journal that all handlers share, so the
 * order across handlers shows up in a single vector.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "core/LoggerFixture.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::LoggerTest;

// Records the IDs it is given, in order, into a shared journal.
class TJournalHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // The journal is held by reference, so it must outlive the handler.
  TJournalHandler(std::vector<std::string>& AJournal, std::string ATag) : FJournal(AJournal), FTag(std::move(ATag)) {}
  // Counts calls so a test can check that the logger's Clear reaches each handler.
  void Clear() override { ++Clears; }
  int Clears = 0;

 protected:
  // Tag "a" and entry ID "0" give "a0".
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override { FJournal.push_back(FTag + AEntry.ID); }

 private:
  std::vector<std::string>& FJournal;
  std::string FTag;
};

class HandlerListsTest : public LoggerTest {
 protected:
  // Declared before the handlers, so it is built before they bind to it and destroyed after them.
  std::vector<std::string> FJournal;
  TJournalHandler FFirst{FJournal, "a"};
  TJournalHandler FSecond{FJournal, "b"};
};

TEST_F(HandlerListsTest, RegisteredHandlersComeFirstThenManagedThenOnOutput) {
  FLogger.UnregisterAllOutputHandlers();
  FLogger.RegisterManagedOutputHandler(std::make_unique<TJournalHandler>(FJournal, "m"));
  FLogger.RegisterOutputHandlers(std::vector<TQLXLoggerBaseOutputHandler*>{&FSecond, &FFirst});
  // Replaces the fixture's callback, so FEntries stays empty here and OnOutput's turn shows in the
  // journal.
  FLogger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation& AEntry) {
    FJournal.push_back("e" + AEntry.ID);
  };
  FLogger.Debug("x");
  // One entry, one ID: borrowed handlers in array order, then the managed one, then OnOutput.
  EXPECT_EQ(FJournal, (std::vector<std::string>{"b0", "a0", "m0", "e0"}));
}

TEST_F(HandlerListsTest, AHandlerRegisteredTwiceGetsEveryEntryTwiceUntilOnceRemoved) {
  FLogger.RegisterOutputHandler(&FFirst);
  FLogger.RegisterOutputHandler(&FFirst);
  FLogger.Debug("x");
  FLogger.UnregisterOutputHandler(&FFirst);
  FLogger.Debug("y");
  // The first entry reaches both copies. Removing one pointer drops a single copy, so ID 1 arrives
  // once.
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a0", "a0", "a1"}));
}

TEST_F(HandlerListsTest, UnregisteringByClassFreesManagedHandlersOnly) {
  FLogger.RegisterOutputHandler(&FFirst);
  FLogger.UnregisterOutputHandler(TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
  // The console class removes the default managed console. FFirst was registered, not handed over,
  // so removing by its class leaves it in place.
  FLogger.UnregisterOutputHandler(TypeInfoOf<TJournalHandler>());
  EXPECT_TRUE(FLogger.ManagedOutputHandlers().empty());
  FLogger.Debug("x");
  EXPECT_TRUE(FConsole.empty());
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a0"}));
  // OnOutput still runs, so the fixture's capture holds the entry.
  EXPECT_EQ(FEntries.size(), 1u);
}

TEST_F(HandlerListsTest, UnregisteringAnArrayLeavesManagedHandlersAlone) {
  // A new logger owns one console handler, at index 0.
  TQLXLoggerBaseOutputHandler* console = FLogger.ManagedOutputHandlers()[0].get();
  FLogger.RegisterOutputHandler(&FFirst);
  // The array form searches only the borrowed list, so the console pointer is ignored and stays
  // managed.
  FLogger.UnregisterOutputHandlers(std::vector<TQLXLoggerBaseOutputHandler*>{console, &FFirst});
  EXPECT_TRUE(FLogger.OutputHandlers().empty());
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(HandlerListsTest, DeactivatingSilencesHandlersButNotOnOutput) {
  FLogger.RegisterOutputHandler(&FFirst);
  FLogger.DeactivateAllOutputHandlers();
  FLogger.Debug("x");
  EXPECT_TRUE(FJournal.empty());
  EXPECT_TRUE(FConsole.empty());
  // OnOutput is not a handler and still gets the entry, which also takes ID 0. That is why the
  // next entry is "a1".
  EXPECT_EQ(FEntries.size(), 1u);
  FLogger.ActivateAllOutputHandlers();
  FLogger.Debug("y");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(FConsole.size(), 1u);
}

TEST_F(HandlerListsTest, ClearResetsTheCounterAndClearsEveryHandler) {
  FLogger.RegisterOutputHandler(&FFirst);
  FLogger.Debug("x");
  FLogger.Clear();
  EXPECT_EQ(FLogger.RootID(), 0);
  EXPECT_EQ(FFirst.Clears, 1);
  FLogger.UnregisterAllOutputHandlers();
  FLogger.SetRootID(9);
  FLogger.Clear();
  // Clear resets the counter even with no handlers left, here from 9 to 0.
  EXPECT_EQ(FLogger.RootID(), 0);
}

TEST_F(HandlerListsTest, HandlersAreCreatedFromTheirClassByArgumentCount) {
  auto* made = FLogger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, FLogger.ManagedOutputHandlers().back().get());
  // With no arguments the class's default constructor runs, and it strips HTML.
  EXPECT_TRUE(made->StripHtml());
  auto* named = dynamic_cast<TQLXLoggerTextOutputHandler*>(
      FLogger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>(), {TValue("/tmp/x.log")}));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->FileName(), "/tmp/x.log");
  // One argument picks the file-name constructor, which does not strip.
  EXPECT_FALSE(named->StripHtml());
  const size_t count = FLogger.ManagedOutputHandlers().size();
  EXPECT_EQ(FLogger.RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerTextOutputHandler>(), {TValue("a"), TValue("b")}),
            nullptr);
  // No constructor takes two arguments, so nothing is made or added.
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), count);
  // The class lookup ignores case.
  EXPECT_EQ(GetClass("tqlxloggertextoutputhandler"), TypeInfoOf<TQLXLoggerTextOutputHandler>());
  EXPECT_EQ(GetClass("TQLXLoggerCustomFileOutputHandler"), nullptr);
}

TEST_F(HandlerListsTest, AFailingHandlerStopsTheEntryAndTheNextEntryIsTriedAgain) {
  didu::test_support::TScratchDir dir;
  const std::string missing = dir.File("missing/folder/x.log");
  TQLXLoggerTextOutputHandler text(missing);
  FLogger.RegisterOutputHandler(&text);
  FLogger.RegisterOutputHandler(&FFirst);
  try {
    FLogger.Debug("lost");
    FAIL() << "no error raised";
  } catch (const EFCreateError& e) {
    // rfind at position 0 checks that the message starts with this prefix.
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + missing + "\". ", 0), 0u) << e.Message();
  }
  EXPECT_TRUE(FJournal.empty());
  // The exception stops dispatch at the text handler, so FFirst and OnOutput never see the entry.
  EXPECT_TRUE(FEntries.empty());
  // The failed entry does not consume its ID, so the retried entry below gets "a0".
  EXPECT_EQ(FLogger.RootID(), 0);
  std::filesystem::create_directories(dir.File("missing/folder"));
  FLogger.Debug("kept");
  EXPECT_EQ(FJournal, (std::vector<std::string>{"a0"}));
  EXPECT_NE(didu::test_support::ReadFileBytes(missing).find("[Value: kept]"), std::string::npos);
}

// A handler ahead of the failing one that refused the entry (switched off, or filtering its
// level out) took nothing: the call wrote nothing anywhere and keeps its ID.
TEST_F(HandlerListsTest, AHandlerThatRefusedTheEntryDoesNotUseItsIDUp) {
  didu::test_support::TScratchDir dir;
  TQLXLoggerTextOutputHandler text(dir.File("missing/folder/x.log"));
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "inactive");
    FLogger.UnregisterAllOutputHandlers();
    // Round one: inactive with all levels. Round two: active, but with an empty level filter.
    FFirst.SetActive(filtered);
    FFirst.SetLogLevelFilters(filtered ? TQLXLoggerLogLevelFilters{} : AllLogLevels);
    FLogger.RegisterOutputHandler(&FFirst);
    FLogger.RegisterOutputHandler(&text);
    EXPECT_THROW(FLogger.Debug("lost"), EFCreateError);
    EXPECT_TRUE(FJournal.empty());
    EXPECT_TRUE(FEntries.empty());
    EXPECT_EQ(FLogger.RootID(), 0);
  }
}

}  // namespace
}  // namespace didu
