// Logs types described with Boost.Describe without listing their members a second time.
// The core never includes Boost; a program that describes its types includes this header
// and logs them:
//
//   struct TPoint { int X; int Y; };
//   BOOST_DESCRIBE_STRUCT(TPoint, (), (X, Y))
//   logger.Debug(TPoint{1, 2});              // "TPoint", logged field by field
//
// A described type registers itself from its description the first time the library meets
// it, under its C++ name without namespaces. Described structs become records, described
// classes deriving from TObject become classes (their first described TObject base is the
// parent), described enumerations become enumerations. Members keep the visibility of
// their BOOST_DESCRIBE_CLASS list. The members of described bases that are not TObject
// classes (a struct's bases, a class's mixins) count as the type's own and come ahead of
// the type's own list, base by base in declaration order, each base's bases first.
// ReflectDescribed<T>("Name") (or DIDU_REFLECT_DESCRIBED) registers a type ahead of its
// first use, under another name if wanted.
//
// An object is typed by its dynamic class; a described class that the program only ever
// reaches through a base-class pointer is registered once it is named in a log call or in
// TypeInfoOf, so name it (or register it ahead) when its own members matter.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include <diduzedido/rtl/BraceFormat.h>
#include <diduzedido/rtl/Reflection.h>

namespace didu {

// A described struct shows in a "{}"-formatted call member by member, as its entry does.
template <class T>
requires boost::describe::has_describe_members<T>::value struct TFormatAsValue<T> : std::true_type {
};

template <class T>
const TRttiType* ReflectDescribed(std::string AName = {});

namespace detail {

constexpr TMemberVisibility DescribedVisibility(unsigned AModifiers) noexcept {
  if (AModifiers & boost::describe::mod_private) return TMemberVisibility::mvPrivate;
  if (AModifiers & boost::describe::mod_protected) return TMemberVisibility::mvProtected;
  return TMemberVisibility::mvPublic;
}

template <class D>
using DescribedBaseType = typename D::type;
template <class B>
using IsObjectClass = std::is_base_of<TObject, B>;

// The first described base that is a TObject, else TObject itself.
template <class T>
using DescribedParent = boost::mp11::mp_eval_if_c<
    boost::mp11::mp_empty<boost::mp11::mp_copy_if<
        boost::mp11::mp_transform<DescribedBaseType,
                                  boost::describe::describe_bases<T, boost::describe::mod_any_access>>,
        IsObjectClass>>::value,
    TObject, boost::mp11::mp_front,
    boost::mp11::mp_copy_if<boost::mp11::mp_transform<
                                DescribedBaseType, boost::describe::describe_bases<T, boost::describe::mod_any_access>>,
                            IsObjectClass>>;

template <class T>
using DescribedOwnMembers = boost::describe::describe_members<T, boost::describe::mod_any_access>;

template <class T>
std::vector<std::string_view> DescribedOwnNames() {
  std::vector<std::string_view> names;
  boost::mp11::mp_for_each<DescribedOwnMembers<T>>([&](auto D) { names.emplace_back(D.name); });
  return names;
}

inline bool Contains(const std::vector<std::string_view>& ANames, std::string_view AName) {
  return std::find(ANames.begin(), ANames.end(), AName) != ANames.end();
}

// Calls AVisit(name, member pointer, modifiers) for every data member T holds as its own:
// those of its described public bases outside the TObject tree first, then T's own. As
// in C++, a base member hidden by one of the same name further down is left out, and a
// virtual base met a second time adds nothing. Members of non-public bases are left out:
// they cannot be read from outside T, and they would be neither public nor published.
template <class T, class F>
void ForEachDescribedMember(F& AVisit, const std::vector<std::string_view>& AHidden,
                            std::vector<std::type_index>& AVirtualBasesSeen) {
  std::vector<std::string_view> hidden = AHidden;
  for (std::string_view name : DescribedOwnNames<T>()) hidden.push_back(name);
  boost::mp11::mp_for_each<boost::describe::describe_bases<T, boost::describe::mod_public>>([&](auto D) {
    using Base = typename decltype(D)::type;
    if constexpr (!std::is_base_of_v<TObject, Base> && boost::describe::has_describe_members<Base>::value) {
      if (D.modifiers & boost::describe::mod_virtual) {
        if (std::find(AVirtualBasesSeen.begin(), AVirtualBasesSeen.end(), typeid(Base)) != AVirtualBasesSeen.end())
          return;
        AVirtualBasesSeen.emplace_back(typeid(Base));
      }
      ForEachDescribedMember<Base>(AVisit, hidden, AVirtualBasesSeen);
    }
  });
  boost::mp11::mp_for_each<DescribedOwnMembers<T>>([&](auto D) {
    if (!Contains(AHidden, D.name)) AVisit(D.name, D.pointer, D.modifiers);
  });
}

template <class T, class F>
void ForEachDescribedMember(F&& AVisit) {
  std::vector<std::type_index> virtualBasesSeen;
  ForEachDescribedMember<T>(AVisit, {}, virtualBasesSeen);
}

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
  ForEachDescribedMember<T>([&](const char* AMember, auto APointer, unsigned AModifiers) {
    builder.Field(AMember, APointer, DescribedVisibility(AModifiers));
  });
}

template <class T>
void ReflectDescribedClass(const std::string& AName) {
  ReflectClass<T, DescribedParent<T>> builder(AName);
  ForEachDescribedMember<T>([&](const char* AMember, auto APointer, unsigned AModifiers) {
    switch (DescribedVisibility(AModifiers)) {
      case TMemberVisibility::mvPrivate: builder.Private(AMember, APointer); break;
      case TMemberVisibility::mvProtected: builder.Protected(AMember, APointer); break;
      default: builder.Public(AMember, APointer); break;
    }
  });
}

// Registration from a description happens once per type, under one lock shared by all
// described types: registering a type meets its member types, which may be described too
// and may lead back to the type itself (a node holding a pointer to a node). Such a
// re-entry on the registering thread sees the descriptor as it is; other threads wait.
inline std::recursive_mutex& DescribedRegistrationLock() {
  static std::recursive_mutex lock;
  return lock;
}

template <class T>
struct TDescribedRegistration {
  static inline std::atomic<bool> Done{false};
  static inline bool Busy = false;  // guarded by DescribedRegistrationLock
};

template <class T>
void RegisterFromDescription(std::string AName) {
  if (AName.empty()) AName = DemangledName(typeid(T));
  if constexpr (std::is_enum_v<T>) {
    ReflectDescribedEnum<T>(AName);
  } else if constexpr (std::is_base_of_v<TObject, T>) {
    ReflectDescribedClass<T>(AName);
  } else {
    ReflectDescribedRecord<T>(AName);
  }
}

// Runs ARegister for T unless T is registered already or being registered on this thread.
// Answers T's descriptor.
template <class T, class F>
const TRttiType* RegisterDescribedOnce(F&& ARegister) {
  using State = TDescribedRegistration<T>;
  std::lock_guard lock(DescribedRegistrationLock());
  TRttiType& type = TTypeRegistry::Get(typeid(T), &MakeTypeDescriptor<T>);
  if (State::Busy || type.IsRegistered()) return &type;
  State::Busy = true;
  struct TBusyReset {
    ~TBusyReset() { State::Busy = false; }
  } busyReset;
  ARegister();
  State::Done.store(true, std::memory_order_release);
  return &type;
}

// Called by TypeInfoOf for every use of a described type, so the fast path is one load.
// A description that cannot be registered (an enumeration with gaps) leaves the type as an
// unnamed one, logged by its ordinals, rather than failing the log call that met it;
// ReflectDescribed reports the reason.
template <class T>
void DescribeOnFirstUse() noexcept {
  if (TDescribedRegistration<T>::Done.load(std::memory_order_acquire)) return;
  try {
    RegisterDescribedOnce<T>([] { RegisterFromDescription<T>({}); });
  } catch (...) {
    TDescribedRegistration<T>::Done.store(true, std::memory_order_release);
  }
}

}  // namespace detail

// Registers T from its description ahead of its first use; a registered type is left as
// it is. AName defaults to the C++ name of T without namespaces. Raises
// EArgumentException for an enumeration whose members are not numbered 0, 1, 2 ...
template <class T>
const TRttiType* ReflectDescribed(std::string AName) {
  static_assert(detail::IsBoostDescribed<T>::value, "ReflectDescribed takes a type described with Boost.Describe");
  return detail::RegisterDescribedOnce<T>([&] { detail::RegisterFromDescription<T>(std::move(AName)); });
}

}  // namespace didu

// Registers a described type at start-up under its own name. Type is a plain identifier
// (use ReflectDescribed inside DIDU_REFLECT for qualified names).
#define DIDU_REFLECT_DESCRIBED(Type) \
  DIDU_REFLECT(Type) { ::didu::ReflectDescribed<Type>(#Type); }
