// Capture of exceptions that escape to the application, as Exception entries.
#include <diduzedido/core/Logger.h>

namespace didu {

void TQLXCustomLogger::SetExceptionHandling(bool AValue) {
  FExceptionHandling.store(AValue, std::memory_order_relaxed);
  if (AValue)
    CreateApplicationEvents();
  else
    DestroyApplicationEvents();
}

void TQLXCustomLogger::CreateApplicationEvents() {}

void TQLXCustomLogger::DestroyApplicationEvents() {}

void TQLXCustomLogger::DoApplicationException(TObject*, const std::exception& AException) {
  if (!ExceptionHandling()) return;
  bool output = true;
  if (OnHandleException) OnHandleException(this, AException, output);
  if (!output) return;
  // The library's own exceptions are logged as the objects they are, any other by its
  // class and text, with the exceptions nested in either below it.
  Exception(TValue::FromException(AException));
}

}  // namespace didu
