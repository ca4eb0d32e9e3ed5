// The persistent-object and component bases, plus the class registry and re-entrant lock
// that go with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Object.h>
#include <diduzedido/rtl/SyncObjs.h>

namespace didu {

// An object whose published properties can be streamed and copied to another.
class TPersistent : public TObject {
 public:
  // Copies ASource's state into this object. The base knows no pair of classes and
  // raises EConvertError "Cannot assign a <source> to a <target>".
  virtual void Assign(const TPersistent* ASource);

 protected:
  virtual void AssignTo(TPersistent* ADest) const;
};

// A persistent object with a name, a tag and an owner. An owner frees the components it
// owns when it is destroyed; a component freed first leaves its owner's list.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return FOwner; }
  const std::string& Name() const noexcept { return FName; }
  virtual void SetName(const std::string& AName) { FName = AName; }
  intptr_t Tag() const noexcept { return FTag; }
  void SetTag(intptr_t ATag) noexcept { FTag = ATag; }

  // Takes ownership of AComponent, or gives it up; the component's Owner follows.
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int AIndex) const { return FComponents.at(static_cast<size_t>(AIndex)); }

 private:
  TComponent* FOwner;
  std::string FName;
  intptr_t FTag = 0;
  std::vector<TComponent*> FComponents;
};

}  // namespace didu
