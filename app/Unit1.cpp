#include "Unit1.h"

#include "ConfigurationReport.h"
#include "rtl/Paths.h"
#include "ui_Unit1.h"

didu::TForm1* Form1 = nullptr;

namespace didu {

TForm1::TForm1() : FUi(std::make_unique<Ui::Form1>()) {
  FUi->setupUi(this);
  move(0, 0);
  // Segoe UI exists on few Linux desktops; fall back to the common sans-serif families
  // at the same size rather than to whatever the toolkit picks first.
  QFont formFont = font();
  formFont.setFamilies({"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans"});
  formFont.setStyleHint(QFont::SansSerif);
  setFont(formFont);
  OnCreate = [this](TObject* ASender) { FormCreate(ASender); };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
  const std::string atext = "A<=5\r\nin the middle\r\nsuccess-> End";
  logserv = std::make_unique<TQLXVCLLogger>();
  LoadConfigurationAndReport(*logserv, this, MainLoggerConfigurationFile());
  logserv->SetActive(true);
  const TValue value(atext);
  logserv->Debug(value);
  logserv.reset();
}

std::string MainLoggerConfigurationFile() { return ConfigHome() + "/Halvorn/QLXSupport/LoggerFile/mainlogger.ini"; }

}  // namespace didu
