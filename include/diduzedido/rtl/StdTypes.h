// How a TValue holds the standard library's vocabulary types, and the names they carry.
//
//   std::optional<T>      the value T holds, logged as T; an empty one is a null value
//   std::variant<...>     the alternative it holds, logged as that alternative; null when
//                         it holds std::monostate or nothing
//   maps                  records whose members are the entries, named by the keys' text
//   sets                  arrays of their keys, in iteration order
//   std::pair, tuple      records of fields "first", "second" / "0", "1", ...
//   std::chrono durations numbers counting in their unit, written after them ("250 ms")
//   system_clock points   date-times in local time, as TDateTime values are
//   std::filesystem::path its text
//   std::exception ...    objects: see TValue::FromException
//
// Their type names are spelled as in C++, template arguments included
// ("std::map<std::string, int>"); a TValue copies containers, as it copies records.
// Included at the end of TypeInfoOf.h.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/StdTypeTraits.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/TypeInfoOf.h>
#include <diduzedido/rtl/Values.h>

namespace didu::detail {

// ---------------------------------------------------------------------------------------
// Names. The compiler's spelling, cleaned (CppTypeName), is right for most types; the
// standard containers drop their defaulted arguments (allocators, comparators, hashes)
// and durations take their standard alias, which is how a developer writes them.

template <class T>
struct TCppName {
  static std::string Get() { return CppTypeName(typeid(T)); }
};

template <class T>
std::string CppNameOf() {
  return TCppName<T>::Get();
}

template <class... T>
std::string Spelled(std::string_view ATemplate) {
  std::string name(ATemplate);
  name += '<';
  bool first = true;
  ((name += (first ? "" : ", "), name += CppNameOf<T>(), first = false), ...);
  return name + '>';
}

template <class E, class A>
struct TCppName<std::vector<E, A>> {
  static std::string Get() { return Spelled<E>("std::vector"); }
};
template <class E, size_t N>
struct TCppName<std::array<E, N>> {
  static std::string Get() { return "std::array<" + CppNameOf<E>() + ", " + std::to_string(N) + ">"; }
};
template <class K, class V, class C, class A>
struct TCppName<std::map<K, V, C, A>> {
  static std::string Get() { return Spelled<K, V>("std::map"); }
};
template <class K, class V, class C, class A>
struct TCppName<std::multimap<K, V, C, A>> {
  static std::string Get() { return Spelled<K, V>("std::multimap"); }
};
template <class K, class V, class H, class E, class A>
struct TCppName<std::unordered_map<K, V, H, E, A>> {
  static std::string Get() { return Spelled<K, V>("std::unordered_map"); }
};
template <class K, class V, class H, class E, class A>
struct TCppName<std::unordered_multimap<K, V, H, E, A>> {
  static std::string Get() { return Spelled<K, V>("std::unordered_multimap"); }
};
template <class K, class C, class A>
struct TCppName<std::set<K, C, A>> {
  static std::string Get() { return Spelled<K>("std::set"); }
};
template <class K, class C, class A>
struct TCppName<std::multiset<K, C, A>> {
  static std::string Get() { return Spelled<K>("std::multiset"); }
};
template <class K, class H, class E, class A>
struct TCppName<std::unordered_set<K, H, E, A>> {
  static std::string Get() { return Spelled<K>("std::unordered_set"); }
};
template <class K, class H, class E, class A>
struct TCppName<std::unordered_multiset<K, H, E, A>> {
  static std::string Get() { return Spelled<K>("std::unordered_multiset"); }
};
template <class E>
struct TCppName<std::optional<E>> {
  static std::string Get() { return Spelled<E>("std::optional"); }
};
template <class... A>
struct TCppName<std::variant<A...>> {
  static std::string Get() { return Spelled<A...>("std::variant"); }
};
template <class A, class B>
struct TCppName<std::pair<A, B>> {
  static std::string Get() { return Spelled<A, B>("std::pair"); }
};
template <class... A>
struct TCppName<std::tuple<A...>> {
  static std::string Get() { return Spelled<A...>("std::tuple"); }
};

// The standard's alias of a duration ("milliseconds"), or empty.
template <class D>
constexpr std::string_view DurationAlias() {
  using namespace std::chrono;
  if constexpr (std::is_same_v<D, nanoseconds>)
    return "nanoseconds";
  else if constexpr (std::is_same_v<D, microseconds>)
    return "microseconds";
  else if constexpr (std::is_same_v<D, milliseconds>)
    return "milliseconds";
  else if constexpr (std::is_same_v<D, seconds>)
    return "seconds";
  else if constexpr (std::is_same_v<D, minutes>)
    return "minutes";
  else if constexpr (std::is_same_v<D, hours>)
    return "hours";
  else if constexpr (std::is_same_v<D, days>)
    return "days";
  else if constexpr (std::is_same_v<D, weeks>)
    return "weeks";
  else if constexpr (std::is_same_v<D, months>)
    return "months";
  else if constexpr (std::is_same_v<D, years>)
    return "years";
  else
    return {};
}

template <class R, class P>
struct TCppName<std::chrono::duration<R, P>> {
  static std::string Get() {
    constexpr std::string_view alias = DurationAlias<std::chrono::duration<R, P>>();
    if constexpr (!alias.empty()) return "std::chrono::" + std::string(alias);
    std::string name = "std::chrono::duration<" + CppNameOf<R>();
    if constexpr (P::num != 1 || P::den != 1)
      name += ", std::ratio<" + std::to_string(P::num) + ", " + std::to_string(P::den) + ">";
    return name + ">";
  }
};

template <class D>
struct TCppName<std::chrono::time_point<std::chrono::system_clock, D>> {
  static std::string Get() {
    if constexpr (std::is_same_v<D, std::chrono::system_clock::duration>)
      return "std::chrono::system_clock::time_point";
    else
      return Spelled<D>("std::chrono::sys_time");
  }
};

// ---------------------------------------------------------------------------------------
// Holding them.

// The unit a duration counts in, as C++20 writes it after a duration: "ns", "\u00B5s",
// "ms", "s", "min", "h", "d", the SI prefixes before "s", else "[N]s" or "[N/D]s".
std::string DurationUnit(intmax_t ANumerator, intmax_t ADenominator);
// Names an exception class's descriptor as C++ spells it.
void DescribeStdException(TRttiType& AType, const std::type_info& AClass);

[[noreturn]] inline void RaiseStdInvalidCast() { throw EInvalidCast(std::string(messages::SInvalidCast)); }

inline TValue NullOf(const TRttiType* AType) { return TValue::FromOrdinal(AType, 0); }

template <class T>
bool IsExactly(const TValue& AValue) {
  return AValue.TypeInfo() == TypeInfoOf<T>();
}

template <class E>
struct TStdValueOf<std::optional<E>> {
  using T = std::optional<E>;
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetKind(TTypeKind::tkVariant);
  }
  static TValue Make(const T& AValue) { return AValue ? TValue(*AValue) : NullOf(TypeInfoOf<T>()); }
  static bool Holds(const TValue& AValue) { return IsExactly<T>(AValue) || AValue.template IsType<E>(); }
  static T Extract(const TValue& AValue) {
    if (!AValue.TypeInfo() || IsExactly<T>(AValue)) return std::nullopt;
    return AValue.template AsType<E>();
  }
};

template <class... A>
struct TStdValueOf<std::variant<A...>> {
  using T = std::variant<A...>;
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetKind(TTypeKind::tkVariant);
  }
  static TValue Make(const T& AValue) {
    if (AValue.valueless_by_exception()) return NullOf(TypeInfoOf<T>());
    return std::visit(
        [](const auto& AHeld) {
          if constexpr (std::is_same_v<std::decay_t<decltype(AHeld)>, std::monostate>)
            return NullOf(TypeInfoOf<T>());
          else
            return TValue(AHeld);
        },
        AValue);
  }
  static bool Holds(const TValue& AValue) { return IsExactly<T>(AValue) || (IsExactly<A>(AValue) || ...); }
  static T Extract(const TValue& AValue) {
    std::optional<T> held;
    ((!held && IsExactly<A>(AValue) ? void(held.emplace(std::in_place_type<A>, AValue.template AsType<A>())) : void()),
     ...);
    if (held) return std::move(*held);
    if constexpr (std::is_default_constructible_v<T>) return T{};  // null, or no value at all
    RaiseStdInvalidCast();
  }
};

// A container's copy and its elements in iteration order, so element I is found at once.
template <class C>
class TIndexedContents {
 public:
  explicit TIndexedContents(const C& AItems) : FItems(AItems) {
    FOrder.reserve(FItems.size());
    for (auto it = FItems.begin(); it != FItems.end(); ++it) FOrder.push_back(it);
  }
  TIndexedContents(const TIndexedContents&) = delete;  // the order points into the items
  TIndexedContents& operator=(const TIndexedContents&) = delete;

  static const TIndexedContents& Of(const void* AData) { return *static_cast<const TIndexedContents*>(AData); }
  const C& Items() const noexcept { return FItems; }
  size_t Count() const noexcept { return FOrder.size(); }
  const typename C::value_type& At(size_t AIndex) const {
    if (AIndex >= FOrder.size()) throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange));
    return *FOrder[AIndex];
  }

 private:
  C FItems;
  std::vector<typename C::const_iterator> FOrder;
};

template <class C>
class TKeyedMembersOf final : public TMemberAccess {
  using TContents = TIndexedContents<C>;

 public:
  size_t Count(const void* AData) const noexcept override { return AData ? TContents::Of(AData).Count() : 0; }
  std::string Name(const void* AData, size_t AIndex) const override {
    return TValue(TContents::Of(AData).At(AIndex).first).ToString();
  }
  TValue Value(const void* AData, size_t AIndex) const override {
    return TValue(TContents::Of(AData).At(AIndex).second);
  }
};

template <class C>
class TKeySetElementsOf final : public TArrayAccess {
  using TContents = TIndexedContents<C>;

 public:
  size_t Length(const void* AData) const noexcept override { return AData ? TContents::Of(AData).Count() : 0; }
  TValue Element(const void* AData, size_t AIndex) const override { return TValue(TContents::Of(AData).At(AIndex)); }
};

template <class C>
struct TContainerValueOf {
  static TValue Make(const C& AValue) {
    return TValue::FromData(TypeInfoOf<C>(), std::make_shared<const TIndexedContents<C>>(AValue));
  }
  static bool Holds(const TValue& AValue) { return IsExactly<C>(AValue); }
  static C Extract(const TValue& AValue) {
    if (!AValue.TypeInfo()) return C{};
    return TIndexedContents<C>::Of(AValue.GetReferenceToRawData()).Items();
  }
};

template <class C>
requires IsKeyedContainer<C>::value struct TStdValueOf<C> : TContainerValueOf<C> {
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<C>());
    AType.SetKind(TTypeKind::tkRecord);
    AType.SetMemberAccess(std::make_unique<TKeyedMembersOf<C>>());
  }
};

template <class C>
requires IsKeySetContainer<C>::value struct TStdValueOf<C> : TContainerValueOf<C> {
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<C>());
    AType.SetKind(TTypeKind::tkDynArray);
    AType.SetElementType(TypeInfoOf<typename C::key_type>());
    AType.SetArrayAccess(std::make_unique<TKeySetElementsOf<C>>());
  }
};

// Element I of a pair or tuple as a field of the record.
template <class T, size_t I>
class TElementField final : public TRttiField {
  using V = std::remove_cvref_t<std::tuple_element_t<I, T>>;

 public:
  explicit TElementField(std::string AName)
      : TRttiField(std::move(AName), TMemberVisibility::mvPublic, TypeInfoOf<V>()) {}
  TValue GetValue(const void* ARecordData) const override {
    return TValue(std::get<I>(*static_cast<const T*>(ARecordData)));
  }
  void SetValue(void* ARecordData, const TValue& AValue) const override {
    if constexpr (std::is_assignable_v<decltype(std::get<I>(std::declval<T&>())), V>)
      std::get<I>(*static_cast<T*>(ARecordData)) = AValue.AsType<V>();
    else
      throw EWriteError(std::string(messages::SWriteError));
  }
};

template <class T>
requires IsPairOrTuple<T>::value struct TStdValueOf<T> {
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetKind(TTypeKind::tkRecord);
    AddFields(AType, std::make_index_sequence<std::tuple_size_v<T>>{});
  }

 private:
  template <size_t... I>
  static void AddFields(TRttiType& AType, std::index_sequence<I...>) {
    (AType.AddField(std::make_unique<TElementField<T, I>>(FieldName(I))), ...);
  }
  // A pair's members by their C++ names, a tuple's by the index std::get takes.
  static std::string FieldName(size_t AIndex) {
    if constexpr (requires { typename T::first_type; })
      return AIndex == 0 ? "first" : "second";
    else
      return std::to_string(AIndex);
  }
};

template <class R, class P>
struct TStdValueOf<std::chrono::duration<R, P>> {
  using T = std::chrono::duration<R, P>;
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetUnit(DurationUnit(P::num, P::den));
    if constexpr (std::is_floating_point_v<R>) {
      AType.SetKind(TTypeKind::tkFloat);
      AType.SetFloatType(FloatTypeOf<R>());
    } else {
      AType.SetKind(IntegerKindOf<R>());
      AType.SetOrdType(OrdTypeOf<R>());
    }
  }
  static TValue Make(const T& AValue) {
    if constexpr (std::is_floating_point_v<R>)
      return TValue::FromFloat(TypeInfoOf<T>(), AValue.count());
    else
      return TValue::FromOrdinal(TypeInfoOf<T>(), static_cast<int64_t>(AValue.count()));
  }
  static bool Holds(const TValue& AValue) { return IsExactly<T>(AValue); }
  static T Extract(const TValue& AValue) {
    if (!AValue.TypeInfo()) return T{};
    if constexpr (std::is_floating_point_v<R>)
      return T(static_cast<R>(AValue.AsExtended()));
    else
      return T(static_cast<R>(AValue.AsOrdinal()));
  }
};

template <class D>
struct TStdValueOf<std::chrono::time_point<std::chrono::system_clock, D>> {
  using T = std::chrono::time_point<std::chrono::system_clock, D>;
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetKind(TTypeKind::tkFloat);
    AType.SetFloatType(TFloatType::ftDouble);
    AType.SetDateTime();
  }
  static TValue Make(const T& AValue) {
    const TDateTime local = ToLocalDateTime(std::chrono::floor<std::chrono::system_clock::duration>(AValue));
    return TValue::FromFloat(TypeInfoOf<T>(), static_cast<double>(local));
  }
  static bool Holds(const TValue& AValue) { return IsExactly<T>(AValue); }
  static T Extract(const TValue& AValue) {
    if (!AValue.TypeInfo()) return T{};
    return std::chrono::floor<D>(FromLocalDateTime(AValue.AsType<TDateTime>()));
  }
};

template <>
struct TStdValueOf<std::filesystem::path> {
  using T = std::filesystem::path;
  static void Describe(TRttiType& AType) {
    AType.SetName(CppNameOf<T>());
    AType.SetKind(TTypeKind::tkUString);
  }
  static TValue Make(const T& AValue) { return TValue::FromText(TypeInfoOf<T>(), AValue.string()); }
  static bool Holds(const TValue& AValue) { return IsExactly<T>(AValue); }
  static T Extract(const TValue& AValue) { return T(AValue.AsString()); }
};

// An exception value holds a stand-in or refers to one of the library's own, never the
// object itself, so it is not read back as its class.
template <class T>
struct TExceptionValueOf {
  static bool Holds(const TValue&) { return false; }
  static T Extract(const TValue& AValue) {
    if constexpr (std::is_default_constructible_v<T>)
      if (!AValue.TypeInfo()) return T{};  // an empty value reads as the type's zero
    RaiseStdInvalidCast();
  }
};

template <class T>
  requires IsStdException<T>
struct TStdValueOf<T> : TExceptionValueOf<T> {
  static void Describe(TRttiType& AType) { DescribeStdException(AType, typeid(T)); }
  static TValue Make(const T& AValue) { return TValue::FromException(AValue); }
};

template <>
struct TStdValueOf<std::exception_ptr> : TExceptionValueOf<std::exception_ptr> {
  static void Describe(TRttiType& AType) { DescribeStdException(AType, typeid(std::exception_ptr)); }
  static TValue Make(const std::exception_ptr& AValue) { return TValue::FromException(AValue); }
};

}  // namespace didu::detail
