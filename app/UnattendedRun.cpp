#include "UnattendedRun.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QImageWriter>
#include <QTimer>

namespace didu {

namespace {

int QuitDelayFromEnvironment() {
  const char* text = std::getenv("DIDU_PROJECT1_QUIT_AFTER_MS");
  if (!text) return 0;
  int milliseconds = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, milliseconds);
  return error == std::errc() && stop == end && milliseconds > 0 ? milliseconds : 0;
}

// The file the screenshot still has to go to; unset once it is saved, or when none was asked for.
std::optional<std::string> GScreenshotFile;

TForm* VisibleMainForm() {
  TApplication* application = Application();
  TForm* mainForm = application ? application->MainForm() : nullptr;
  return mainForm && mainForm->isVisible() ? mainForm : nullptr;
}

// Saves the pending screenshot, if any. False when it could not be written: the loop is
// then ending with exit code 1, and a caller must not close the form (that would exit 0).
bool SaveScreenshot() {
  TForm* mainForm = VisibleMainForm();
  if (!GScreenshotFile || !mainForm) return true;
  const std::string fileName = *std::exchange(GScreenshotFile, std::nullopt);
  QImageWriter writer(QString::fromStdString(fileName), "png");
  if (writer.write(mainForm->grab().toImage())) return true;
  std::fprintf(stderr, "%s: cannot write the screenshot to '%s': %s\n", Application()->Title().c_str(),
               fileName.c_str(), writer.errorString().toStdString().c_str());
  QCoreApplication::exit(1);
  return false;
}

// Waits for the main form's first paint event, so that the picture shows the window as it
// was first displayed; the saving itself happens once that event has been handled.
class TScreenshotOnFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint && AWatched == VisibleMainForm()) {
      QCoreApplication::instance()->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        SaveScreenshot();
        deleteLater();
      });
    }
    return false;
  }
};

void RequestScreenshotFromEnvironment() {
  const char* fileName = std::getenv("DIDU_PROJECT1_SCREENSHOT");
  if (!fileName) return;
  GScreenshotFile = fileName;
  QCoreApplication* qt = QCoreApplication::instance();
  qt->installEventFilter(new TScreenshotOnFirstPaint(qt));
}

// A timer may fire in a message box's loop while the main form is still being created;
// it then waits another round. A form that was never painted (a minimised window) is
// captured here at the latest, since grabbing renders it afresh.
void CloseMainFormAfter(int AMilliseconds) {
  QTimer::singleShot(AMilliseconds, [AMilliseconds] {
    if (TForm* mainForm = VisibleMainForm()) {
      if (SaveScreenshot()) mainForm->close();
    } else {
      CloseMainFormAfter(AMilliseconds);
    }
  });
}

}  // namespace

void ApplyUnattendedRun(TApplication& AApplication) {
  RequestScreenshotFromEnvironment();
  const int delay = QuitDelayFromEnvironment();
  if (delay == 0) return;
  AApplication.SetMessageBoxTimeout(delay);
  CloseMainFormAfter(delay);
}

}  // namespace didu
