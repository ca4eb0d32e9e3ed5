// Dispatch while the handler lists change under it, and what a failed call leaves behind.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

// Records the entries that reach it under its name and runs an action on each.
class TActingHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // The journal is shared by reference with the fixture; each entry adds "label:ID" to it.
  TActingHandler(std::string AName, std::vector<std::string>& AJournal)
      : FLabel(std::move(AName)), FJournal(AJournal) {}
  std::function<void()> OnEntry;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    FJournal.push_back(FLabel + ":" + AEntry.ID);
    // OnEntry runs inside dispatch, which is how the tests change the handler lists partway
    // through an entry.
    if (OnEntry) OnEntry();
  }

 private:
  std::string FLabel;
  std::vector<std::string>& FJournal;
};

class DispatchTest : public LoggerTest {
 protected:
  // Dropping the fixture's handlers leaves the journal to the handlers each test adds; Ids() still
  // sees every entry.
  DispatchTest() { FLogger.UnregisterAllOutputHandlers(); }

  // The logger owns the handler. The static_cast holds because a TActingHandler was just passed
  // in.
  TActingHandler* Managed(const std::string& AName) {
    return static_cast<TActingHandler*>(
        FLogger.RegisterManagedOutputHandler(std::make_unique<TActingHandler>(AName, FJournal)));
  }
  // The caller owns this one, so it must outlive its registration.
  std::unique_ptr<TActingHandler> Plain(const std::string& AName) {
    auto handler = std::make_unique<TActingHandler>(AName, FJournal);
    FLogger.RegisterOutputHandler(handler.get());
    return handler;
  }

  std::vector<std::string> FJournal;
};

TEST_F(DispatchTest, ANullHandlerIsRefusedAndTheListsStayAsTheyWere) {
  EXPECT_THROW(FLogger.RegisterOutputHandler(nullptr), EArgumentNilException);
  EXPECT_THROW(FLogger.RegisterManagedOutputHandler(nullptr), EArgumentNilException);
  // A null inside the array is refused in the same way.
  TQLXLoggerBaseOutputHandler* handlers[] = {nullptr};
  EXPECT_THROW(FLogger.RegisterOutputHandlers(handlers), EArgumentNilException);
  EXPECT_TRUE(FLogger.OutputHandlers().empty());
  EXPECT_TRUE(FLogger.ManagedOutputHandlers().empty());
  FLogger.Debug(1);
  // After the three refusals the first entry still takes ID 0.
  EXPECT_EQ(Ids(), std::vector<std::string>{"0"});
}

TEST_F(DispatchTest, AManagedHandlerThatUnregistersItselfIsFreedOnlyAfterTheEntry) {
  TActingHandler* self = Managed("self");
  Managed("after");
  // The handler removes itself from inside its own LogOutput.
  self->OnEntry = [&] { FLogger.UnregisterOutputHandler(self); };
  FLogger.Debug(1);
  FLogger.Debug(2);
  // "after" still receives entry 0, so removal mid-entry does not cut the rest of that pass short.
  // "self" is gone by entry 1.
  EXPECT_EQ(FJournal, (std::vector<std::string>{"self:0", "after:0", "after:1"}));
  EXPECT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
}

TEST_F(DispatchTest, AHandlerUnregisteredBeforeItsTurnIsSkipped) {
  auto first = Plain("first");
  auto second = Plain("second");
  TActingHandler* managed = Managed("managed");
  // first removes one plain and one managed handler that would come after it in the same entry.
  first->OnEntry = [&] {
    FLogger.UnregisterOutputHandler(second.get());
    FLogger.UnregisterOutputHandler(managed);
  };
  FLogger.Debug(1);
  EXPECT_EQ(FJournal, std::vector<std::string>{"first:0"});
  EXPECT_EQ(Ids(), std::vector<std::string>{"0"}) << "OnOutput still sees the entry";
}

TEST_F(DispatchTest, AHandlerRegisteredDuringDispatchSeesTheNextEntryOnly) {
  auto first = Plain("first");
  std::unique_ptr<TActingHandler> late;
  first->OnEntry = [&] {
    // The guard registers the late handlers only once.
    if (late) return;
    late = std::make_unique<TActingHandler>("late", FJournal);
    FLogger.RegisterOutputHandler(late.get());
    Managed("managed");
  };
  FLogger.Debug(1);
  FLogger.Debug(2);
  // Handlers added during entry 0 first appear at entry 1. Plain handlers come before managed ones
  // here and in the next test.
  EXPECT_EQ(FJournal, (std::vector<std::string>{"first:0", "first:1", "late:1", "managed:1"}));
}

TEST_F(DispatchTest, OnOutputMayUnregisterEveryHandler) {
  Managed("managed");
  auto plain = Plain("plain");
  // Both handlers still get entry 0; none is left for entry 1.
  FLogger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation&) { FLogger.UnregisterAllOutputHandlers(); };
  FLogger.Debug(1);
  FLogger.Debug(2);
  EXPECT_EQ(FJournal, (std::vector<std::string>{"plain:0", "managed:0"}));
}

// ---- A call that fails part-way

class TFailingMember : public TPersistent {
 public:
  int32_t Good() const { return 1; }
  // Reached only when the logger walks the published properties of a TFailingMember.
  int32_t Bad() const { throw EAbort("the getter failed"); }
};

class TFailingOwner : public TPersistent {
 public:
  TFailingMember* Member() const { return &FMember; }

 private:
  mutable TFailingMember FMember;
};

DIDU_REFLECT(TFailingMember) {
  ReflectClass<TFailingMember, TPersistent>("TFailingMember")
      .Published("Good", &TFailingMember::Good)
      .Published("Bad", &TFailingMember::Bad);
  // The owner publishes Member, so logging an owner walks into the member and reaches Bad.
  ReflectClass<TFailingOwner, TPersistent>("TFailingOwner").Published("Member", &TFailingOwner::Member);
}

TEST_F(LoggerTest, AGetterFailingDeepInAWalkRestoresTheIndentAndUsesTheIdUp) {
  FLogger.Indent();
  TFailingOwner owner;
  // The walk writes 0, 0.0 and 0.0.0 before the getter throws. The indent those nested entries
  // added is undone, leaving the 1 set above.
  EXPECT_THROW(FLogger.Debug(TValue::FromObject(&owner)), EAbort);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"0", "0.0", "0.0.0"}));
  EXPECT_EQ(FLogger.IndentDepth(), 1);

  FEntries.clear();
  FLogger.Debug(7);
  ASSERT_EQ(FEntries.size(), 1u);
  // The failed call used up ID 0, so the next root entry is 1.
  EXPECT_EQ(FEntries[0].ID, "1");
  EXPECT_EQ(FEntries[0].Indent, 1);
}

// A call that wrote nothing anywhere keeps its ID for the next call.
TEST_F(LoggerTest, ACallFailingBeforeAnyOutputTakesNoId) {
  FLogger.UnregisterAllOutputHandlers();
  // With no handlers registered, OnOutput is the only output, and it throws before anything is
  // written.
  FLogger.OnOutput = [](TObject*, const TQLXLoggerOutputInformation&) { throw EAbort("refused"); };
  EXPECT_THROW(FLogger.Debug(1), EAbort);
  EXPECT_EQ(FLogger.RootID(), 0);
}

}  // namespace
}  // namespace didu
