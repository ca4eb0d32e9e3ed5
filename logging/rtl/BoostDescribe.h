// Logs types described with Boost.Describe without listing their members a second time.
// The core never includes Boost; a program that describes its types includes this header
// and registers each top-level type once:
//
//   struct TPoint { int X; int Y; };
//   BOOST_DESCRIBE_STRUCT(TPoint, (), (X, Y))
//   DIDU_REFLECT_DESCRIBED(TPoint)          // or didu::ReflectDescribed<TPoint>("TPoint");
//
// Described structs become records, described classes deriving from TObject become
// classes (their first described TObject base is the parent), described enumerations
// become enumerations. Members keep the visibility of their BOOST_DESCRIBE_CLASS list.
// Member types that are themselves described (directly, through a pointer or as the
// elements of a std::vector) are registered on the way, under their C++ names.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "Reflection.h"

namespace didu {

template <class T>
const TRttiType* ReflectDescribed(std::string AName = {});

namespace detail {

template <class T>
inline constexpr bool IsDescribed =
    boost::describe::has_describe_members<T>::value || boost::describe::has_describe_enumerators<T>::value;

constexpr TMemberVisibility DescribedVisibility(unsigned AModifiers) noexcept {
  if (AModifiers & boost::describe::mod_private) return TMemberVisibility::mvPrivate;
  if (AModifiers & boost::describe::mod_protected) return TMemberVisibility::mvProtected;
  return TMemberVisibility::mvPublic;
}

// Registers a member's type first when it is described too, so its own members are
// walked instead of the type being opaque.
template <class V>
void ReflectDescribedMemberType() {
  using U = std::remove_cv_t<V>;
  if constexpr (std::is_pointer_v<U>) {
    ReflectDescribedMemberType<std::remove_pointer_t<U>>();
  } else if constexpr (IsVector<U>::value) {
    ReflectDescribedMemberType<typename U::value_type>();
  } else if constexpr (std::is_class_v<U> || std::is_enum_v<U>) {
    if constexpr (IsDescribed<U>) {
      if (!TypeInfoOf<U>()->IsRegistered()) ReflectDescribed<U>();
    }
  }
}

template <class D>
using DescribedBaseType = typename D::type;
template <class B>
using IsObjectClass = std::is_base_of<TObject, B>;

// The first described base that is a TObject, else TObject itself.
template <class T>
using DescribedParent = boost::mp11::mp_eval_if_c<
    boost::mp11::mp_empty<boost::mp11::mp_copy_if<
        boost::mp11::mp_transform<DescribedBaseType, boost::describe::describe_bases<T, boost::describe::mod_any_access>>,
        IsObjectClass>>::value,
    TObject, boost::mp11::mp_front,
    boost::mp11::mp_copy_if<
        boost::mp11::mp_transform<DescribedBaseType, boost::describe::describe_bases<T, boost::describe::mod_any_access>>,
        IsObjectClass>>;

template <class T>
void ReflectDescribedEnum(const std::string& AName) {
  std::vector<std::pair<long long, std::string>> members;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<T>>(
      [&](auto D) { members.emplace_back(static_cast<long long>(D.value), D.name); });
  std::sort(members.begin(), members.end());
  std::vector<std::string> names;
  for (auto& [ordinal, name] : members) {
    // Enumerations carry their names by ordinal from 0, so gaps cannot be represented.
    if (ordinal != static_cast<long long>(names.size()))
      throw EArgumentException("Enumeration " + AName + " must number its members 0, 1, 2 ... to be logged");
    names.push_back(std::move(name));
  }
  ReflectEnum<T> builder(AName, {});
  builder.Type().SetEnumNames(std::move(names));
}

template <class T>
void ReflectDescribedRecord(const std::string& AName) {
  ReflectRecord<T> builder(AName);
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>([&](auto D) {
    ReflectDescribedMemberType<std::remove_reference_t<decltype(std::declval<T&>().*D.pointer)>>();
    builder.Field(D.name, D.pointer, DescribedVisibility(D.modifiers));
  });
}

template <class T>
void ReflectDescribedClass(const std::string& AName) {
  using Parent = DescribedParent<T>;
  if constexpr (!std::is_same_v<Parent, TObject>) ReflectDescribedMemberType<Parent>();
  ReflectClass<T, Parent> builder(AName);
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>([&](auto D) {
    ReflectDescribedMemberType<std::remove_reference_t<decltype(std::declval<T&>().*D.pointer)>>();
    switch (DescribedVisibility(D.modifiers)) {
      case TMemberVisibility::mvPrivate:
        builder.Private(D.name, D.pointer);
        break;
      case TMemberVisibility::mvProtected:
        builder.Protected(D.name, D.pointer);
        break;
      default:
        builder.Public(D.name, D.pointer);
        break;
    }
  });
}

}  // namespace detail

// Registers T from its description; a registered type is left as it is. AName defaults
// to the C++ name of T. Returns T's type information.
template <class T>
const TRttiType* ReflectDescribed(std::string AName) {
  static_assert(detail::IsDescribed<T>, "ReflectDescribed takes a type described with Boost.Describe");
  const TRttiType* type = TypeInfoOf<T>();
  if (type->IsRegistered()) return type;
  if (AName.empty()) AName = DemangledName(typeid(T));
  if constexpr (std::is_enum_v<T>) {
    detail::ReflectDescribedEnum<T>(AName);
  } else if constexpr (std::is_base_of_v<TObject, T>) {
    detail::ReflectDescribedClass<T>(AName);
  } else {
    detail::ReflectDescribedRecord<T>(AName);
  }
  return type;
}

}  // namespace didu

// Registers a described type at start-up under its own name. Type is a plain identifier
// (use ReflectDescribed inside DIDU_REFLECT for qualified names).
#define DIDU_REFLECT_DESCRIBED(Type) \
  DIDU_REFLECT(Type) { ::didu::ReflectDescribed<Type>(#Type); }
