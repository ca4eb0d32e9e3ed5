// TApplication: the program's application object over QApplication. It owns the forms it
// creates, runs the message loop and handles every exception that escapes an event
// handler, so that one failing handler never ends the program:
//   - an abort-type exception (EAbort) is dropped silently;
//   - otherwise, when TApplicationEvents components with an OnException handler exist,
//     they receive it (a hook that fails in its turn has its own failure shown instead);
//   - otherwise its message is shown in a message box (and written to standard error, the
//     place a Linux desktop collects a program's complaints).
//
//   int main(int argc, char** argv) {
//     didu::TApplication application(argc, argv);
//     application.SetMainFormOnTaskBar(true);
//     application.CreateForm(Form1);
//     return application.Run();
//   }
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/vcl/Forms.h>

namespace didu {

class TApplication {
 public:
  // One application object at a time; ACount and AArguments must outlive it. A second
  // one raises Exception.
  TApplication(int& ACount, char** AArguments);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The window system is ready once the object is constructed; kept so that start-up
  // reads in its familiar order.
  void Initialize() {}
  // Whether the main form's window owns the task-bar button. Every top-level Qt window
  // has its own, so this is recorded and changes nothing on this platform.
  bool MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool AValue) noexcept { FMainFormOnTaskBar = AValue; }
  // The first form created, once its creation finished; nullptr before.
  TForm* MainForm() const noexcept { return FMainForm; }
  // The name message boxes carry: the executable's name.
  std::string Title() const;
  // For unattended runs: message boxes close themselves after this many milliseconds;
  // 0 (the default) leaves them to the user.
  int MessageBoxTimeout() const noexcept { return FMessageBoxTimeout; }
  void SetMessageBoxTimeout(int AMilliseconds) noexcept { FMessageBoxTimeout = AMilliseconds; }

  // Constructs a form of class T owned by the application, stores it in AReference and
  // runs its OnCreate (see TForm::DoCreate). The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& AReference) {
    auto form = std::make_unique<T>();
    AReference = form.get();
    TForm* created = form.get();
    FForms.push_back(std::move(form));
    created->DoCreate();
    if (!FMainForm) {
      created->winId();  // the main form's window exists from here on
      FMainForm = created;
    }
  }

  // Shows the main form and runs the message loop until the main form closes (or
  // Terminate); returns the loop's exit code, 0 after a normal close. Without a main form
  // there is nothing to run and 0 is returned at once.
  int Run();
  // Ends the message loop.
  void Terminate();

  // The application-wide handling of an exception that escaped (see the top of this file).
  void HandleException(TObject* ASender, const std::exception& E);
  // The default error message: a message box with E's message.
  void ShowException(const std::exception& E);

 private:
  class TQtApplication;

  std::unique_ptr<TQtApplication> FQt;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FMainFormOnTaskBar = false;
  int FMessageBoxTimeout = 0;
};

// The live application object, or nullptr.
TApplication* Application() noexcept;

// The application's HandleException; without an application object the hooks still get
// the exception, and the message goes to standard error.
void HandleApplicationException(TObject* ASender, const std::exception& E);

// What a caught exception of no known type is reported as.
const Exception& UnknownException();

}  // namespace didu
