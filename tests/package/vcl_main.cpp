// A consumer of the vcl component: an application with a main form, a VCL logger, and a
// screenshot of the form that arrives as one picture entry.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QImage>

#include <diduzedido/VCL.DIDUzedido.h>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  didu::TApplication application(argc, argv);
  didu::TForm* form = nullptr;
  application.CreateForm(form);
  form->SetClientSize(64, 48);
  form->show();

  didu::TQLXVCLLogger logger;
  std::string screenshot;
  int bitmapEntries = 0;
  logger.OnOutput = [&](didu::TObject*, const didu::TQLXLoggerOutputInformation& AEntry) {
    if (AEntry.ID == "0") screenshot = AEntry.ValueOutput;
    if (AEntry.ID.starts_with("1")) ++bitmapEntries;
  };
  logger.LogScreenShot();

  didu::TBitmap bitmap;
  bitmap.SetSize(8, 8);
  logger.Debug(didu::TValue(&bitmap));
  // The screenshot's entry carries the picture's bytes as hexadecimal text.
  if (screenshot.size() < 64 * 48 * 2 || bitmapEntries == 0) {
    std::printf("expected a screenshot entry and the bitmap's entries, got %zu characters and %d entries\n",
                screenshot.size(), bitmapEntries);
    return 1;
  }
  std::puts("DIDUzedido vcl consumer OK");
  return 0;
}
