// Project1: one window whose creation writes a single Debug entry through the logger
// configured by the per-user mainlogger.ini (see Unit1). Closing the window ends it.
// --describe-configuration also prints what that file made of the logger (ConfigurationReport.h).
#include <diduzedido/vcl/Application.h>

#include "UnattendedRun.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  didu::TApplication application(argc, argv);
  application.Initialize();
  QCoreApplication::setApplicationVersion(PROJECT1_VERSION);
  application.SetMainFormOnTaskBar(true);
  didu::ApplyUnattendedRun(application);
  application.CreateForm(Form1);
  return application.Run();
}
