// TApplicationEvents: a component through which code takes over the application's
// handling of exceptions that escape an event handler. While at least one such component
// with an OnException handler exists, an escaping exception goes to those handlers (in the
// order the components were created) instead of the default error message box.
#pragma once

#include <exception>
#include <functional>

#include <diduzedido/rtl/Classes.h>

namespace didu {

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* AOwner = nullptr);
  ~TApplicationEvents() override;

  TExceptionEvent OnException;
};

// Hands E to the OnException handler of every live component, oldest first; false when no
// component has one. A handler may create or free components: one freed on the way is
// skipped, one created on the way waits for the next exception. A handler's own exception
// propagates.
bool DispatchApplicationException(TObject* ASender, const std::exception& E);

}  // namespace didu
