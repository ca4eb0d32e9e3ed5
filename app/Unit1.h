// The main form: an empty window whose creation builds a logger, lets the configuration
// file shape it, writes one Debug entry and frees the logger again.
#pragma once

#include <memory>
#include <string>

#include <diduzedido/VCL.DIDUzedido.h>
#include <diduzedido/vcl/Forms.h>

namespace Ui {
class Form1;
}

namespace didu {

class TForm1 : public TForm {
 public:
  TForm1();
  ~TForm1() override;

  // Lives only inside FormCreate; when the configuration or the entry fails, it stays here
  // (with any exception capture the configuration switched on) until the form goes.
  std::unique_ptr<TQLXVCLLogger> logserv;

  void FormCreate(TObject* Sender);

 private:
  std::unique_ptr<Ui::Form1> FUi;
};

// The per-user configuration file:
// $XDG_CONFIG_HOME/Halvorn/QLXSupport/LoggerFile/mainlogger.ini (~/.config/... when unset).
std::string MainLoggerConfigurationFile();

}  // namespace didu

// The program's main form, set when the application creates it.
extern didu::TForm1* Form1;
