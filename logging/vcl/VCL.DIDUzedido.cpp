/*
 * Adds pictures and captures to a logger. Values that hold a graphic or a picture are recognised
 * and turned into BMP bytes, either as a stream or as a string. The main form or a given control
 * can be captured and logged as one entry. Each capture uses the current root ID and then advances
 * it by one, so consecutive captures get consecutive IDs. The logger can also own an
 * application-events component that forwards application exceptions to its own exception handling,
 * and its destructor frees that component.
 */
#include <diduzedido/VCL.DIDUzedido.h>
#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/vcl/Application.h>

#include "rtl/Checked.h"
#include "vcl/Capture.h"

namespace didu {

namespace {

// The graphic a value stands for: itself, or a picture's current graphic.
TGraphic* GraphicOf(const TValue& AValue) {
  // A non-object value or an object of another class gives null, as does a picture without a
  // graphic.
  if (!AValue.IsObject()) return nullptr;
  TObject* object = AValue.AsObject();
  if (auto* graphic = dynamic_cast<TGraphic*>(object)) return graphic;
  if (auto* picture = dynamic_cast<TPicture*>(object)) return picture->Graphic();
  return nullptr;
}

}  // namespace

TQLXVCLLogger::~TQLXVCLLogger() { DestroyApplicationEvents(); }

bool TQLXVCLLogger::IsPicture(const TValue& AValue) { return AValue.IsType<TGraphic*>() || AValue.IsType<TPicture*>(); }

std::unique_ptr<TStream> TQLXVCLLogger::GetPictureAsStream(const TValue& AValue) {
  const TGraphic* graphic = GraphicOf(AValue);
  if (!graphic) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  graphic->SaveToStream(*stream);
  // The stream is rewound so the caller reads the image from its first byte.
  stream->SetPosition(0);
  return stream;
}

std::string TQLXVCLLogger::GetPictureAsString(const TValue& AValue) {
  const TGraphic* graphic = GraphicOf(AValue);
  if (!graphic) return {};
  TStringStream stream({}, TEncoding::ANSI);
  graphic->SaveToStream(stream);
  return stream.DataString();
}

void TQLXVCLLogger::LogScreenShot() {
  if (!Active()) return;
  TApplication* application = Application();
  TForm* mainForm = application ? application->MainForm() : nullptr;
  // Nothing is logged when there is no application, no main form, or a form whose window was never
  // created.
  if (!mainForm || !HasWindow(*mainForm)) return;
  const std::unique_ptr<TBitmap> bitmap = CaptureClientArea(*mainForm);
  LogCaptureEntry(*bitmap);
}

void TQLXVCLLogger::LogControl(QWidget* AControl) {
  // A null control throws even while the logger is inactive. An inactive logger or a control
  // without a window logs nothing.
  if (!AControl) throw EArgumentException("LogControl needs a control");
  if (!Active() || !HasWindow(*AControl)) return;
  const std::unique_ptr<TBitmap> bitmap = CaptureWindowArea(*AControl);
  LogCaptureEntry(*bitmap);
}

void TQLXVCLLogger::LogCaptureEntry(TBitmap& ABitmap) {
  // The bitmap is logged through the pichex format at level All, with the current root ID as the
  // entry's ID. For example, root ID 0 logs entry "0" and leaves 1 for the next capture.
  LogInternalFormat("{%pichex}", {TValue(&ABitmap)}, TQLXLoggerLogLevel::All, TQLXLoggerOutputParameters::Default(), {},
                    std::to_string(RootID()));
  SetRootID(CheckedAdd(RootID(), 1));
}

void TQLXVCLLogger::CreateApplicationEvents() {
  // A second call keeps the existing component and its handler.
  if (FAppEvents) return;
  FAppEvents = std::make_unique<TApplicationEvents>();
  // The handler captures this, so the component must not outlive the logger; the destructor frees
  // it first.
  FAppEvents->OnException = [this](TObject* ASender, const std::exception& E) { DoApplicationException(ASender, E); };
}

void TQLXVCLLogger::DestroyApplicationEvents() { FAppEvents.reset(); }

}  // namespace didu

DIDU_DEFINE_LINK_ANCHOR(VclLogger);

DIDU_REFLECT(VclLogger) {
  using namespace didu;
  ReflectClass<TQLXVCLLogger, TQLXCustomLogger>("TQLXVCLLogger").Constructor<>();
}
