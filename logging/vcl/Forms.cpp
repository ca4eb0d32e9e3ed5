/*
 * Makes a form both a parentless Qt widget and a component whose caption is the window title.
 * Exceptions thrown by the creation handler go to the application's exception handling instead of
 * escaping.
 */
#include <QCloseEvent>

#include <diduzedido/vcl/Application.h>
#include <diduzedido/vcl/Forms.h>

namespace didu {

TForm::TForm(TComponent* AOwner) : QWidget(nullptr), TComponent(AOwner) {}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& AValue) { setWindowTitle(QString::fromStdString(AValue)); }

void TForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (const std::exception& error) {
    HandleApplicationException(this, error);
  } catch (...) {
    HandleApplicationException(this, UnknownException());
  }
}

void TForm::closeEvent(QCloseEvent* AEvent) {
  // The base handler runs first, so whether the event was accepted decides if the application
  // terminates.
  QWidget::closeEvent(AEvent);
  TApplication* application = Application();
  if (AEvent->isAccepted() && application && application->MainForm() == this) application->Terminate();
}

}  // namespace didu
