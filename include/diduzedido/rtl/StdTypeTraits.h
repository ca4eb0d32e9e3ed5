// The standard library's vocabulary types that a TValue holds in a way of their own
// rather than as records: how each is held, named and read back is in StdTypes.h.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <diduzedido/rtl/Object.h>

namespace didu::detail {

template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};

// Containers of key and value, logged member by member under their keys' text.
template <class T>
struct IsKeyedContainer : std::false_type {};
template <class K, class V, class C, class A>
struct IsKeyedContainer<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct IsKeyedContainer<std::multimap<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsKeyedContainer<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsKeyedContainer<std::unordered_multimap<K, V, H, E, A>> : std::true_type {};

// Containers of keys alone, logged like arrays in their iteration order.
template <class T>
struct IsKeySetContainer : std::false_type {};
template <class K, class C, class A>
struct IsKeySetContainer<std::set<K, C, A>> : std::true_type {};
template <class K, class C, class A>
struct IsKeySetContainer<std::multiset<K, C, A>> : std::true_type {};
template <class K, class H, class E, class A>
struct IsKeySetContainer<std::unordered_set<K, H, E, A>> : std::true_type {};
template <class K, class H, class E, class A>
struct IsKeySetContainer<std::unordered_multiset<K, H, E, A>> : std::true_type {};

// Records whose members are their elements (std::pair, std::tuple).
template <class T>
struct IsPairOrTuple : std::false_type {};
template <class A, class B>
struct IsPairOrTuple<std::pair<A, B>> : std::true_type {};
template <class... A>
struct IsPairOrTuple<std::tuple<A...>> : std::true_type {};

template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <class T>
struct IsSystemTimePoint : std::false_type {};
template <class D>
struct IsSystemTimePoint<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

// An exception of the standard's family; the library's own (TObject) ones are objects.
template <class T>
inline constexpr bool IsStdException = std::is_base_of_v<std::exception, T> && !std::is_base_of_v<TObject, T>;

template <class T>
inline constexpr bool IsStdVocabulary =
    IsOptional<T>::value || IsVariant<T>::value || IsKeyedContainer<T>::value || IsKeySetContainer<T>::value ||
    IsDuration<T>::value || IsSystemTimePoint<T>::value || IsStdException<T> ||
    std::is_same_v<T, std::filesystem::path> || std::is_same_v<T, std::exception_ptr>;

// Describe(TRttiType&) fills the type's descriptor; for the vocabulary types also
// Make(const T&) -> TValue, Holds(const TValue&) and Extract(const TValue&) -> T, which
// TValue's construction, IsType and AsType defer to.
template <class T>
struct TStdValueOf;

}  // namespace didu::detail
