// VCL.DIDUzedido: the logger that knows the window system. On top of TQLXCustomLogger it
// prints pictures (TGraphic, TPicture) in the format language, logs images of the main
// form and of single widgets, and attaches exception capture to the application.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/vcl/Application.h>
#include <diduzedido/vcl/ApplicationEvents.h>
#include <diduzedido/vcl/Forms.h>
#include <diduzedido/vcl/Graphics.h>

namespace didu {

class TQLXVCLLogger : public TQLXCustomLogger {
 public:
  TQLXVCLLogger() = default;
  // Detaches from the application first: the base destructor can only reach its own
  // (empty) DestroyApplicationEvents.
  ~TQLXVCLLogger() override;

  // ---- Pictures
  // True for a value holding a TGraphic (of any class) or a TPicture, and for an empty
  // value, which stands for an absent graphic.
  bool IsPicture(const TValue& AValue) override;
  // A new stream, at position 0, holding the saved graphic (a TPicture's current one);
  // nullptr when there is no graphic.
  std::unique_ptr<TStream> GetPictureAsStream(const TValue& AValue) override;
  // The saved graphic's bytes read as Windows-1252 text; empty when there is no graphic.
  std::string GetPictureAsString(const TValue& AValue) override;

  // ---- Captures: one entry "{%pichex}" of level All with the default output
  // parameters and the next root ID. Only Active gates them, not LogLevelFilters.
  // The application's main form's client area; nothing without an application, a main
  // form or its window.
  virtual void LogScreenShot();
  // AControl's area from its top-left corner in the size of its client area; nothing
  // while its window does not exist. A null AControl raises EArgumentException.
  virtual void LogControl(QWidget* AControl);

  // The component carrying exception capture; nullptr while capture is off.
  TApplicationEvents* AppEvents() const noexcept { return FAppEvents.get(); }

 protected:
  void CreateApplicationEvents() override;
  void DestroyApplicationEvents() override;

 private:
  void LogCaptureEntry(TBitmap& ABitmap);

  std::unique_ptr<TApplicationEvents> FAppEvents;
};

// The process-wide VCL logger: GetInstance creates it on first use, ReleaseInstance frees
// it; otherwise it lives to the end of the process.
using TQLXVCLLoggerSingleton = TQLXSingletonHelper<TQLXVCLLogger>;

}  // namespace didu

DIDU_USE_LINK_ANCHOR(VclLogger);
