#include <iostream>

#include <QMessageBox>
#include <QTimer>

#include <diduzedido/vcl/Application.h>
#include <diduzedido/vcl/ApplicationEvents.h>

#include "rtl/Paths.h"

namespace didu {

namespace {

TApplication* GLiveApplication = nullptr;

// The message as a message box shows it: ended by a full stop unless it ends in one (or
// in another punctuation mark) already.
std::string ShownMessage(const std::exception& E) {
  std::string message = E.what();
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

void ReportToStandardError(const std::string& ATitle, const std::string& AMessage) {
  std::cerr << ATitle << ": " << AMessage << std::endl;
}

// The order of the application-wide handling: aborts vanish, the hooks come next, AShow
// last. A hook that fails is reported through AShow instead of the exception it was given.
template <class Show>
void HandleInOrder(TObject* ASender, const std::exception& E, Show AShow) {
  if (dynamic_cast<const EAbort*>(&E)) return;
  try {
    if (DispatchApplicationException(ASender, E)) return;
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& hookError) {
    AShow(hookError);
    return;
  } catch (...) {
    AShow(UnknownException());
    return;
  }
  AShow(E);
}

}  // namespace

// Qt delivers every event through notify, so this is the one place where an exception
// leaving an event handler can be stopped before it unwinds the message loop.
class TApplication::TQtApplication : public QApplication {
 public:
  TQtApplication(TApplication& AOwner, int& ACount, char** AArguments)
      : QApplication(ACount, AArguments), FOwner(AOwner) {}

  bool notify(QObject* AReceiver, QEvent* AEvent) override {
    try {
      return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& error) {
      FOwner.HandleException(dynamic_cast<TObject*>(AReceiver), error);
    } catch (...) {
      FOwner.HandleException(dynamic_cast<TObject*>(AReceiver), UnknownException());
    }
    return false;
  }

 private:
  TApplication& FOwner;
};

TApplication::TApplication(int& ACount, char** AArguments) {
  if (GLiveApplication) throw Exception("Only one application object can exist at a time");
  FQt = std::make_unique<TQtApplication>(*this, ACount, AArguments);
  GLiveApplication = this;
}

TApplication::~TApplication() {
  // Forms are widgets: they go before the QApplication they live in.
  FMainForm = nullptr;
  FForms.clear();
  GLiveApplication = nullptr;
}

std::string TApplication::Title() const { return ExecutableName(); }

int TApplication::Run() {
  if (!FMainForm) return 0;
  FMainForm->show();
  return QApplication::exec();
}

void TApplication::Terminate() { QCoreApplication::exit(0); }

void TApplication::HandleException(TObject* ASender, const std::exception& E) {
  HandleInOrder(ASender, E, [this](const std::exception& AShown) { ShowException(AShown); });
}

void TApplication::ShowException(const std::exception& E) {
  const std::string message = ShownMessage(E);
  ReportToStandardError(Title(), message);
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()), QString::fromStdString(message),
                  QMessageBox::Ok);
  if (FMessageBoxTimeout > 0) QTimer::singleShot(FMessageBoxTimeout, &box, [&box] { box.done(QMessageBox::Ok); });
  box.exec();
}

TApplication* Application() noexcept { return GLiveApplication; }

void HandleApplicationException(TObject* ASender, const std::exception& E) {
  if (TApplication* application = Application()) {
    application->HandleException(ASender, E);
    return;
  }
  HandleInOrder(ASender, E,
                [](const std::exception& AShown) { ReportToStandardError(ExecutableName(), ShownMessage(AShown)); });
}

const Exception& UnknownException() {
  static const Exception unknown("Exception of unknown type");
  return unknown;
}

}  // namespace didu
