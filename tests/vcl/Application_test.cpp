/*
 * Tests how the application routes an exception thrown from an event handler: to every registered
 * TApplicationEvents OnException hook, silently dropped for EAbort, or shown in a message box when
 * no hook takes it. TFailingForm throws from customEvent when Failure is set, DeliverEvent sends
 * it a synchronous user event, and TMessageBoxWatcher closes each modal box while recording its
 * text. Every fixture shares the one process-wide application from TestApplication, and the last
 * test checks that a second one is refused.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <diduzedido/vcl/Application.h>
#include <diduzedido/vcl/ApplicationEvents.h>

#include "vcl/TestApplication.h"

DIDU_IGNORE_FONTCONFIG_LEAKS();

namespace didu {
namespace {

// A form whose event handler fails on request, like an application's button click.
class TFailingForm : public TForm {
 public:
  // Called after HandledEvents is counted, so a throwing Failure still leaves the count raised.
  std::function<void()> Failure;
  int HandledEvents = 0;

 protected:
  void customEvent(QEvent*) override {
    ++HandledEvents;
    if (Failure) Failure();
  }
};

// sendEvent dispatches synchronously, so any exception from customEvent has been handled by the
// time this returns and the test can check the results at once.
void DeliverEvent(QObject& AReceiver) {
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&AReceiver, &event);
}

// Records the text of every message box the application shows and closes it.
class TMessageBoxWatcher {
 public:
  TMessageBoxWatcher() { Arm(); }
  std::vector<std::string> Texts;

 private:
  // Re-arms after every round: a message box runs its own event loop, in which this zero-delay
  // timer fires, records the text and closes the box with Ok so the test is not left waiting.
  void Arm() {
    // Bound to FContext, so no pending round outlives the watcher.
    QTimer::singleShot(0, &FContext, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Texts.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
      Arm();
    });
  }

  // Declared after Texts, so it is destroyed first and its pending timer goes with it before Texts
  // does.
  QObject FContext;
};

class ApplicationTest : public ::testing::Test {
 protected:
  // TestApplication returns the same object on every call; the fixture only holds a reference to
  // it.
  ApplicationTest() : FApplication(test_support::TestApplication()) {}
  TApplication& FApplication;
  TFailingForm FForm;
};

TEST_F(ApplicationTest, HookReceivesAnExceptionEscapingAnEventHandlerAndTheFormKeepsWorking) {
  TApplicationEvents events;
  std::vector<std::pair<TObject*, std::string>> received;
  events.OnException = [&](TObject* ASender, const std::exception& E) { received.emplace_back(ASender, E.what()); };
  FForm.Failure = [] { throw std::runtime_error("click failed"); };

  DeliverEvent(FForm);
  FForm.Failure = nullptr;
  // The second delivery, with Failure cleared, shows the form still takes events after a handler
  // threw; HandledEvents counts both.
  DeliverEvent(FForm);

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, static_cast<TObject*>(&FForm));
  EXPECT_EQ(received[0].second, "click failed");
  EXPECT_EQ(FForm.HandledEvents, 2);
}

TEST_F(ApplicationTest, AbortIsDroppedSilently) {
  TApplicationEvents events;
  int calls = 0;
  events.OnException = [&](TObject*, const std::exception&) { ++calls; };
  FForm.Failure = [] { throw EAbort("Operation aborted"); };
  DeliverEvent(FForm);
  EXPECT_EQ(calls, 0);
}

TEST_F(ApplicationTest, WithoutHooksTheMessageIsShownInAMessageBox) {
  TMessageBoxWatcher watcher;
  // Registered with no OnException, so it must not count as a hook; both failures still reach the
  // message box, each text ending in a period, and a thrown non-std value gets a generic text.
  TApplicationEvents withoutHandler;  // a component without OnException takes nothing over
  FForm.Failure = [] { throw std::runtime_error("disk full"); };
  DeliverEvent(FForm);
  FForm.Failure = [] { throw 42; };
  DeliverEvent(FForm);
  EXPECT_EQ(watcher.Texts, (std::vector<std::string>{"disk full.", "Exception of unknown type."}));
}

TEST_F(ApplicationTest, AFailingHookIsReportedInAMessageBox) {
  TMessageBoxWatcher watcher;
  TApplicationEvents events;
  // Only the hook's own failure is shown; the text of the original exception does not appear.
  events.OnException = [](TObject*, const std::exception&) { throw std::runtime_error("hook broke"); };
  FForm.Failure = [] { throw std::runtime_error("original"); };
  DeliverEvent(FForm);
  EXPECT_EQ(watcher.Texts, (std::vector<std::string>{"hook broke."}));
}

TEST_F(ApplicationTest, EveryHookRunsOldestFirstAndOneFreedOnTheWayIsSkipped) {
  std::vector<std::string> calls;
  auto first = std::make_unique<TApplicationEvents>();
  auto second = std::make_unique<TApplicationEvents>();
  first->OnException = [&](TObject*, const std::exception&) {
    calls.push_back("first");
    // Freeing a later hook during dispatch makes it skipped rather than called, while the third
    // hook still runs.
    second.reset();
  };
  second->OnException = [&](TObject*, const std::exception&) { calls.push_back("second"); };
  TApplicationEvents third;
  third.OnException = [&](TObject*, const std::exception&) { calls.push_back("third"); };

  // Called directly with a nullptr sender; it answers true because hooks took the exception, while
  // the logger tests show false once none are registered.
  EXPECT_TRUE(DispatchApplicationException(nullptr, std::runtime_error("x")));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST_F(ApplicationTest, AnExceptionFromOnCreateIsHandledAndTheFormStaysUsable) {
  TApplicationEvents events;
  std::vector<std::string> received;
  events.OnException = [&](TObject*, const std::exception& E) { received.emplace_back(E.what()); };
  FForm.OnCreate = [](TObject*) { throw std::runtime_error("configuration broken"); };
  // The exception from OnCreate goes to the hook instead of escaping DoCreate, and the form can
  // still be shown afterwards.
  FForm.DoCreate();
  EXPECT_EQ(received, (std::vector<std::string>{"configuration broken"}));
  FForm.show();
  EXPECT_TRUE(FForm.isVisible());
}

TEST_F(ApplicationTest, FormPropertiesMapOntoTheWidget) {
  FForm.SetCaption("Größe");
  FForm.SetClientSize(618, 424);
  EXPECT_EQ(FForm.Caption(), "Größe");
  EXPECT_EQ(FForm.windowTitle(), QString::fromUtf8("Größe"));
  EXPECT_EQ(FForm.ClientWidth(), 618);
  EXPECT_EQ(FForm.ClientHeight(), 424);
}

TEST_F(ApplicationTest, ASecondApplicationObjectIsRefused) {
  int count = 1;
  char name[] = "second";
  char* arguments[] = {name, nullptr};
  // The refused constructor leaves the global Application() pointing at the test application.
  EXPECT_THROW(TApplication(count, arguments), Exception);
  EXPECT_EQ(Application(), &FApplication);
}

}  // namespace
}  // namespace didu
