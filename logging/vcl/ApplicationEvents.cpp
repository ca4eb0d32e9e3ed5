#include <algorithm>
#include <vector>

#include <diduzedido/vcl/ApplicationEvents.h>

namespace didu {

namespace {

// Never destroyed: a logger kept in a static singleton may free its component during
// program exit, after other statics are gone.
std::vector<TApplicationEvents*>& LiveComponents() {
  static auto* components = new std::vector<TApplicationEvents*>();
  return *components;
}

}  // namespace

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) { LiveComponents().push_back(this); }

TApplicationEvents::~TApplicationEvents() {
  auto& components = LiveComponents();
  components.erase(std::remove(components.begin(), components.end(), this), components.end());
}

bool DispatchApplicationException(TObject* ASender, const std::exception& E) {
  const std::vector<TApplicationEvents*> snapshot = LiveComponents();
  bool handled = false;
  for (TApplicationEvents* component : snapshot) {
    const auto& live = LiveComponents();
    if (std::find(live.begin(), live.end(), component) == live.end() || !component->OnException) continue;
    // A copy, so that a handler freeing its own component does not destroy the running function.
    const TExceptionEvent handler = component->OnException;
    handled = true;
    handler(ASender, E);
  }
  return handled;
}

}  // namespace didu
