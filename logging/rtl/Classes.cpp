/*
 * Implements TPersistent's Assign/AssignTo pair and TComponent's owner-and-children bookkeeping,
 * and registers TObject, TPersistent and TComponent. An owner's FComponents list and each child's
 * FOwner are kept in step only through InsertComponent and RemoveComponent. Destroying an owner
 * deletes every child it still holds.
 */
#include <algorithm>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

void TPersistent::Assign(const TPersistent* ASource) {
  if (ASource) {
    // Hands over to the source's AssignTo, which here raises EConvertError, so an assignment
    // succeeds only where a class supplies its own copying.
    ASource->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* ADest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + ADest->ClassName());
}

TComponent::TComponent(TComponent* AOwner) : FOwner(nullptr) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Children detach themselves as they go, so free from the back.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Inserting a component into its current owner again is ignored, so no component appears twice
  // in FComponents.
  if (!AComponent || AComponent->FOwner == this) return;
  // A component has at most one owner, so it leaves the old one before joining this one.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
  AComponent->FOwner = nullptr;
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(Classes) {
  using namespace didu;
  ReflectClass<TObject, TObject>("TObject").Constructor<>();
  ReflectClass<TPersistent, TObject>("TPersistent");
  // The Default of 0 on Tag lets the stream writer leave out a Tag that is still 0.
  ReflectClass<TComponent, TPersistent>("TComponent")
      .Published("Name", &TComponent::Name, &TComponent::SetName)
      .Published("Tag", &TComponent::Tag, &TComponent::SetTag)
      .Default(intptr_t{0})
      .Constructor<TComponent*>();
  // TObject is reflected but not put in the class registry, so from this block GetClass finds only
  // TPersistent and TComponent.
  RegisterClasses({TypeInfoOf<TPersistent>(), TypeInfoOf<TComponent>()});
}
