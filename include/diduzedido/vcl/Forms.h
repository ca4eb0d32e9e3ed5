// TForm: a top-level window as a component. Its OnCreate handler runs once, right after
// the application object has constructed the form (TApplication::CreateForm), with the
// application's exception handling around it.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include <diduzedido/rtl/Classes.h>

namespace didu {

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TForm : public QWidget, public TComponent {
 public:
  explicit TForm(TComponent* AOwner = nullptr);

  TNotifyEvent OnCreate;

  std::string Caption() const;
  void SetCaption(const std::string& AValue);
  // The drawing area inside the window frame.
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  void SetClientSize(int AWidth, int AHeight) { resize(AWidth, AHeight); }

  // Runs OnCreate. An exception escaping it is handed to the application's exception
  // handling instead of leaving: the form is still usable and shown afterwards.
  virtual void DoCreate();

 protected:
  // Closing the application's main form ends its message loop.
  void closeEvent(QCloseEvent* AEvent) override;
};

}  // namespace didu
