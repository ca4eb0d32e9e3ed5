#include "UnattendedRun.h"

#include <QTimer>
#include <charconv>
#include <cstdlib>
#include <cstring>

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

// A timer may fire in a message box's loop while the main form is still being created;
// it then waits another round.
void CloseMainFormAfter(int AMilliseconds) {
  QTimer::singleShot(AMilliseconds, [AMilliseconds] {
    TApplication* application = Application();
    if (!application) return;
    TForm* mainForm = application->MainForm();
    if (mainForm && mainForm->isVisible()) {
      mainForm->close();
    } else {
      CloseMainFormAfter(AMilliseconds);
    }
  });
}

}  // namespace

void ApplyUnattendedRun(TApplication& AApplication) {
  const int delay = QuitDelayFromEnvironment();
  if (delay == 0) return;
  AApplication.SetMessageBoxTimeout(delay);
  CloseMainFormAfter(delay);
}

}  // namespace didu
