// Registration of user types with the reflection layer. A builder next to the type names
// it and lists its members; object logging and component streaming then find them.
//
//   struct TPoint { int X; int Y; };
//   DIDU_REFLECT(TPoint) {
//     didu::ReflectRecord<TPoint>("TPoint").Field("X", &TPoint::X).Field("Y", &TPoint::Y);
//   }
//
//   class TFont : public didu::TPersistent { ... };
//   DIDU_REFLECT(TFont) {
//     didu::ReflectClass<TFont, didu::TPersistent>("TFont")
//         .Published("Size", &TFont::Size, &TFont::SetSize).Default(8)
//         .Published("Name", &TFont::FName)
//         .Public("Handle", &TFont::Handle)            // read-only: a getter alone
//         .Published("Secret", &TFont::SetSecret)      // write-only: a setter alone
//         .WithAttribute<MyAttribute>("arg")           // on the member just listed
//         .Constructor<>()
//         .Constructor<std::string>();
//   }
//
// Members are listed in declaration order; that order is the walking and streaming order.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

namespace detail {

// A field of record T declared in T or in its base B.
template <class T, class V, class B = T>
class TFieldOf final : public TRttiField {
 public:
  TFieldOf(std::string AName, TMemberVisibility AVisibility, V B::*AMember)
      : TRttiField(std::move(AName), AVisibility, TypeInfoOf<V>()), FMember(AMember) {}
  TValue GetValue(const void* ARecordData) const override {
    return TValue(static_cast<const T*>(ARecordData)->*FMember);
  }
  void SetValue(void* ARecordData, const TValue& AValue) const override {
    static_cast<T*>(ARecordData)->*FMember = AValue.AsType<V>();
  }

 private:
  V B::*FMember;
};

template <class T>
class TPropertyOf final : public TRttiProperty {
 public:
  using TGetter = std::function<TValue(const T&)>;
  using TSetter = std::function<void(T&, const TValue&)>;

  TPropertyOf(std::string AName, TMemberVisibility AVisibility, const TRttiType* AType, TGetter AGetter,
              TSetter ASetter)
      : TRttiProperty(std::move(AName), AVisibility, AType, TypeInfoOf<T>()),
        FGetter(std::move(AGetter)),
        FSetter(std::move(ASetter)) {}

  bool IsReadable() const noexcept override { return static_cast<bool>(FGetter); }
  bool IsWritable() const noexcept override { return static_cast<bool>(FSetter); }
  TValue GetValue(const TObject* AInstance) const override {
    if (!FGetter) throw EReadError(std::string(messages::SReadError));
    return FGetter(Self(AInstance));
  }
  void SetValue(TObject* AInstance, const TValue& AValue) const override {
    if (!FSetter) throw EWriteError(std::string(messages::SWriteError));
    FSetter(const_cast<T&>(Self(AInstance)), AValue);
  }

 private:
  static const T& Self(const TObject* AInstance) {
    const T* self = dynamic_cast<const T*>(AInstance);
    if (!self) throw EInvalidCast(std::string(messages::SInvalidCast));
    return *self;
  }
  TGetter FGetter;
  TSetter FSetter;
};

template <class T, class... Args>
class TConstructorOf final : public TRttiConstructor {
 public:
  TConstructorOf() : TRttiConstructor(TypeInfoOf<T>()) {}
  size_t ParameterCount() const noexcept override { return sizeof...(Args); }
  std::unique_ptr<TObject> Invoke(std::span<const TValue> AArguments) const override {
    if (AArguments.size() != sizeof...(Args)) throw EArgumentException(std::string(messages::SArgumentOutOfRange));
    return Make(AArguments, std::index_sequence_for<Args...>{});
  }

 private:
  template <size_t... I>
  static std::unique_ptr<TObject> Make([[maybe_unused]] std::span<const TValue> AArguments, std::index_sequence<I...>) {
    return std::make_unique<T>(AArguments[I].template AsType<std::remove_cvref_t<Args>>()...);
  }
};

// The parameter type of a one-argument setter member function.
template <class M>
struct SetterTraits : std::false_type {};
template <class C, class A>
struct SetterTraits<void (C::*)(A)> : std::true_type {
  using Value = std::remove_cvref_t<A>;
};
template <class C, class A>
struct SetterTraits<void (C::*)(A) noexcept> : std::true_type {
  using Value = std::remove_cvref_t<A>;
};

}  // namespace detail

// What every builder shares: the descriptor, its name and type-level attributes.
template <class T, class Derived>
class TTypeBuilder {
 public:
  template <class A, class... Args>
  Derived& TypeAttribute(Args&&... AArguments) {
    FType.AddAttribute(std::make_shared<const A>(std::forward<Args>(AArguments)...));
    return Self();
  }
  TRttiType& Type() noexcept { return FType; }

 protected:
  explicit TTypeBuilder(std::string AName) : FType(TTypeRegistry::Get(typeid(T), &detail::MakeTypeDescriptor<T>)) {
    FType.SetName(std::move(AName));
    FType.MarkRegistered();
    TTypeRegistry::IndexName(FType);
  }
  Derived& Self() noexcept { return static_cast<Derived&>(*this); }

  TRttiType& FType;
};

// A builder whose members can carry attributes.
template <class T, class Derived>
class TMemberBuilder : public TTypeBuilder<T, Derived> {
 public:
  // Attaches an attribute to the member listed last.
  template <class A, class... Args>
  Derived& WithAttribute(Args&&... AArguments) {
    if (!FLastMember) throw EArgumentException("WithAttribute needs a member before it");
    FLastMember->AddAttribute(std::make_shared<const A>(std::forward<Args>(AArguments)...));
    return this->Self();
  }

 protected:
  using TTypeBuilder<T, Derived>::TTypeBuilder;
  TRttiMember* FLastMember = nullptr;
};

template <class T>
class ReflectRecord : public TMemberBuilder<T, ReflectRecord<T>> {
  static_assert(std::is_class_v<T> && !std::is_base_of_v<TObject, T>, "records are plain structs");

 public:
  explicit ReflectRecord(std::string AName) : TMemberBuilder<T, ReflectRecord<T>>(std::move(AName)) {}

  // A field of T; &T::X names a field T inherits from a base B as a member of B.
  template <class V, class B>
  ReflectRecord& Field(std::string AName, V B::*AMember, TMemberVisibility AVisibility = TMemberVisibility::mvPublic) {
    static_assert(std::is_base_of_v<B, T>, "a field of the record or of one of its bases");
    this->FLastMember =
        &this->FType.AddField(std::make_unique<detail::TFieldOf<T, V, B>>(std::move(AName), AVisibility, AMember));
    return *this;
  }
};

template <class T, class Parent = TObject>
class ReflectClass : public TMemberBuilder<T, ReflectClass<T, Parent>> {
  static_assert(std::is_base_of_v<TObject, T>, "reflected classes derive from TObject");
  static_assert(std::is_base_of_v<Parent, T> || std::is_same_v<T, TObject>, "Parent must be a base of T");

 public:
  explicit ReflectClass(std::string AName) : TMemberBuilder<T, ReflectClass<T, Parent>>(std::move(AName)) {
    if constexpr (!std::is_same_v<T, Parent>) this->FType.SetParent(TypeInfoOf<Parent>());
    // A descriptor first made for a subclass's ancestry knew the class by its C++ type alone.
    if (!this->FType.HasInstanceTest()) this->FType.SetInstanceTest(std::make_unique<detail::TInstanceTestOf<T>>());
  }

  // A property by visibility. Takes a data member (read and written directly), a getter
  // alone (read-only), a one-argument setter member function alone (write-only), or a
  // getter and a setter. Getters and setters may be member functions or callables taking
  // the object.
  template <class... Accessors>
  ReflectClass& Published(std::string AName, Accessors... AAccessors) {
    return Add(std::move(AName), TMemberVisibility::mvPublished, AAccessors...);
  }
  template <class... Accessors>
  ReflectClass& Public(std::string AName, Accessors... AAccessors) {
    return Add(std::move(AName), TMemberVisibility::mvPublic, AAccessors...);
  }
  template <class... Accessors>
  ReflectClass& Protected(std::string AName, Accessors... AAccessors) {
    return Add(std::move(AName), TMemberVisibility::mvProtected, AAccessors...);
  }
  template <class... Accessors>
  ReflectClass& Private(std::string AName, Accessors... AAccessors) {
    return Add(std::move(AName), TMemberVisibility::mvPrivate, AAccessors...);
  }

  // The declared default of the property listed last.
  ReflectClass& Default(const TValue& AValue) {
    if (!FLastProperty) throw EArgumentException("Default needs a property before it");
    FLastProperty->SetDefault(AValue);
    return *this;
  }

  // How stores of named settings keep the property listed last (see TRttiProperty::StoredAs).
  template <class S, class... Args>
  ReflectClass& StoredAs(Args&&... AArguments) {
    if (!FLastProperty) throw EArgumentException("StoredAs needs a property before it");
    FLastProperty->SetStoredAs(std::make_shared<const S>(std::forward<Args>(AArguments)...));
    return *this;
  }

  // A constructor callable with dynamic arguments of these parameter types.
  template <class... Args>
  ReflectClass& Constructor() {
    static_assert(std::is_constructible_v<T, Args...>, "T has no such constructor");
    this->FType.AddConstructor(std::make_unique<detail::TConstructorOf<T, Args...>>());
    return *this;
  }

 private:
  using TProperty = detail::TPropertyOf<T>;

  template <class A>
  ReflectClass& Add(std::string AName, TMemberVisibility AVisibility, A AAccessor) {
    if constexpr (std::is_member_object_pointer_v<A>) {
      using V = std::remove_cvref_t<decltype(std::declval<T&>().*AAccessor)>;
      return Push(
          std::move(AName), AVisibility, TypeInfoOf<V>(),
          [AAccessor](const T& ASelf) { return TValue(ASelf.*AAccessor); },
          [AAccessor](T& ASelf, const TValue& AValue) { ASelf.*AAccessor = AValue.AsType<V>(); });
    } else if constexpr (std::is_invocable_v<A, const T&>) {
      using V = std::remove_cvref_t<std::invoke_result_t<A, const T&>>;
      return Push(std::move(AName), AVisibility, TypeInfoOf<V>(), Getter(AAccessor), nullptr);
    } else {
      static_assert(detail::SetterTraits<A>::value, "a single accessor is a field, a getter or a setter");
      using V = typename detail::SetterTraits<A>::Value;
      return Push(std::move(AName), AVisibility, TypeInfoOf<V>(), nullptr, Setter<V>(AAccessor));
    }
  }

  template <class G, class S>
  ReflectClass& Add(std::string AName, TMemberVisibility AVisibility, G AGetter, S ASetter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    return Push(std::move(AName), AVisibility, TypeInfoOf<V>(), Getter(AGetter), Setter<V>(ASetter));
  }

  template <class G>
  static typename TProperty::TGetter Getter(G AGetter) {
    // decltype(auto) keeps a returned reference a reference: only what the getter returns
    // by value is taken over by the value.
    return [AGetter](const T& ASelf) {
      return TValue::FromResult([&]() -> decltype(auto) { return std::invoke(AGetter, ASelf); });
    };
  }
  template <class V, class S>
  static typename TProperty::TSetter Setter(S ASetter) {
    return [ASetter](T& ASelf, const TValue& AValue) { std::invoke(ASetter, ASelf, AValue.AsType<V>()); };
  }

  ReflectClass& Push(std::string AName, TMemberVisibility AVisibility, const TRttiType* AType,
                     typename TProperty::TGetter AGetter, typename TProperty::TSetter ASetter) {
    FLastProperty = &this->FType.AddProperty(
        std::make_unique<TProperty>(std::move(AName), AVisibility, AType, std::move(AGetter), std::move(ASetter)));
    this->FLastMember = FLastProperty;
    return *this;
  }

  TRttiProperty* FLastProperty = nullptr;
};

template <class E>
class ReflectEnum : public TTypeBuilder<E, ReflectEnum<E>> {
  static_assert(std::is_enum_v<E>, "ReflectEnum takes an enumeration");

 public:
  // The member names in ordinal order, from 0.
  ReflectEnum(std::string AName, std::initializer_list<std::string> AMemberNames)
      : TTypeBuilder<E, ReflectEnum<E>>(std::move(AName)) {
    this->FType.SetEnumNames(std::vector<std::string>(AMemberNames));
  }
};

template <class S>
class ReflectSet : public TTypeBuilder<S, ReflectSet<S>> {
  static_assert(detail::IsSet<S>::value, "ReflectSet takes a TSet<E>");

 public:
  explicit ReflectSet(std::string AName) : TTypeBuilder<S, ReflectSet<S>>(std::move(AName)) {}
};

// Names an array type (std::vector, std::array or a C array) and lets it carry attributes.
template <class A>
class ReflectArray : public TTypeBuilder<A, ReflectArray<A>> {
 public:
  explicit ReflectArray(std::string AName) : TTypeBuilder<A, ReflectArray<A>>(std::move(AName)) {}
};

}  // namespace didu

// Runs a block of registrations once, before main. Tag is any identifier unique in the
// translation unit, usually the type's name.
#define DIDU_REFLECT(Tag)                                                               \
  static void DiduReflect_##Tag();                                                      \
  [[maybe_unused]] static const bool DiduReflected_##Tag = (DiduReflect_##Tag(), true); \
  static void DiduReflect_##Tag()
