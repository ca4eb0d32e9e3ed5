// The type-descriptor factory: how a descriptor (TypeInfo.h) is made on first use for any
// C++ type. TypeInfoOf<T>() answers the descriptor of T, made by MakeTypeDescriptor from
// what kind of type T is: integers, floats, enumerations, sets, classes, arrays, records,
// and the standard library's vocabulary types, described by StdTypes.h. Types described
// with Boost.Describe or by the builders of Reflection.h get their members from there.
//
// The descriptors of arrays and of the standard library's types read their elements as
// TValues, so this header comes with Values.h, and Values.h with it: include either.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Object.h>
#include <diduzedido/rtl/StdTypeTraits.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class E, size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {};

// Element type and count of a static array, std::array or C array.
template <class T>
struct StaticArrayTraits;
template <class E, size_t N>
struct StaticArrayTraits<std::array<E, N>> {
  using Element = E;
  static constexpr size_t Count = N;
};
template <class E, size_t N>
struct StaticArrayTraits<E[N]> {
  using Element = std::remove_cv_t<E>;
  static constexpr size_t Count = N;
};

template <class T>
inline constexpr bool IsIntegral =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char16_t>;

// What a type becomes inside a TValue.
template <class T>
inline constexpr bool IsRecord = std::is_class_v<T> && !IsStringLike<T> && !IsSet<T>::value && !IsVector<T>::value &&
                                 !IsStdArray<T>::value && !IsStdFunction<T>::value && !IsSharedPtr<T>::value &&
                                 !std::is_base_of_v<TObject, T> && !std::is_same_v<T, TDateTime> && !IsStdVocabulary<T>;

// Type names a log reader expects for the built-in types.
template <class T>
constexpr std::string_view BuiltinIntegerName() {
  if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1)
      return "ShortInt";
    else if constexpr (sizeof(T) == 2)
      return "SmallInt";
    else if constexpr (sizeof(T) == 4)
      return "Integer";
    else
      return "Int64";
  } else {
    if constexpr (sizeof(T) == 1)
      return "Byte";
    else if constexpr (sizeof(T) == 2)
      return "Word";
    else if constexpr (sizeof(T) == 4)
      return "Cardinal";
    else
      return "UInt64";
  }
}

template <class T>
constexpr TTypeKind IntegerKindOf() {
  return sizeof(T) == 8 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
}

template <class T>
constexpr TFloatType FloatTypeOf() {
  if constexpr (std::is_same_v<T, float>)
    return TFloatType::ftSingle;
  else if constexpr (std::is_same_v<T, double>)
    return TFloatType::ftDouble;
  else
    return TFloatType::ftExtended;
}

template <class T>
constexpr TOrdType OrdTypeOf() {
  constexpr bool isSigned = std::is_signed_v<T>;
  if constexpr (sizeof(T) == 1)
    return isSigned ? TOrdType::otSByte : TOrdType::otUByte;
  else if constexpr (sizeof(T) == 2)
    return isSigned ? TOrdType::otSWord : TOrdType::otUWord;
  else if constexpr (sizeof(T) == 4)
    return isSigned ? TOrdType::otSLong : TOrdType::otULong;
  else
    return isSigned ? TOrdType::otSQWord : TOrdType::otUQWord;
}

template <class T>
std::unique_ptr<TRttiType> MakeTypeDescriptor();

// Types described with Boost.Describe are recognised by the descriptor functions its macros
// declare, found by argument-dependent lookup, so the core needs no Boost header. A
// described type that is used is registered from its description on first use; the
// registration lives in rtl/BoostDescribe.h, which a program describing its types includes.
template <class T>
concept BoostDescribedClass = requires(T** ADescriptor) {
  boost_public_member_descriptor_fn(ADescriptor);
};
template <class T>
concept BoostDescribedEnum = requires(T** ADescriptor) {
  boost_enum_descriptor_fn(ADescriptor);
};
template <class T>
concept BoostDescribedType = BoostDescribedClass<T> || BoostDescribedEnum<T>;
template <class T>
struct IsBoostDescribed : std::bool_constant<BoostDescribedType<T>> {};

template <class T>
void DescribeOnFirstUse() noexcept;

}  // namespace detail

template <class T>
const TRttiType* TypeInfoOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (detail::IsStringLike<U> && !std::is_same_v<U, std::string>) {
    return TypeInfoOf<std::string>();  // every text is a string
  } else if constexpr (detail::IsObjectPointer<U>) {
    return TypeInfoOf<std::remove_cv_t<std::remove_pointer_t<U>>>();  // a reference is typed by its class
  } else {
    detail::EnsureBuiltInTypesDescribed();
    static const TRttiType* const info = &TTypeRegistry::Get(typeid(U), &detail::MakeTypeDescriptor<U>);
    if constexpr (detail::IsBoostDescribed<U>::value) detail::DescribeOnFirstUse<U>();
    return info;
  }
}

namespace detail {

template <class A>
class TArrayAccessOf final : public TArrayAccess {
 public:
  size_t Length(const void* AData) const noexcept override {
    return AData ? std::size(*static_cast<const A*>(AData)) : 0;
  }
  TValue Element(const void* AData, size_t AIndex) const override {
    const A& array = *static_cast<const A*>(AData);
    if (AIndex >= std::size(array)) throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange));
    return TValue(array[AIndex]);
  }
};

template <class T>
class TInstanceTestOf final : public TInstanceTest {
 public:
  bool IsInstance(const TObject* AObject) const noexcept override { return dynamic_cast<const T*>(AObject) != nullptr; }
};

template <class T>
std::unique_ptr<TRttiType> MakeTypeDescriptor() {
  auto type = std::make_unique<TRttiType>(DemangledName(typeid(T)), TTypeKind::tkUnknown, typeid(T));
  if constexpr (std::is_same_v<T, std::string>) {
    type->SetName("string");
    type->SetKind(TTypeKind::tkUString);
  } else if constexpr (std::is_same_v<T, bool>) {
    type->SetName("Boolean");
    type->SetKind(TTypeKind::tkEnumeration);
    type->SetOrdType(TOrdType::otUByte);
    type->SetBoolean();
    type->SetEnumNames({"False", "True"});
  } else if constexpr (std::is_same_v<T, char>) {
    type->SetName("AnsiChar");
    type->SetKind(TTypeKind::tkChar);
    type->SetOrdType(TOrdType::otUByte);
  } else if constexpr (std::is_same_v<T, char16_t>) {
    type->SetName("Char");
    type->SetKind(TTypeKind::tkWChar);
    type->SetOrdType(TOrdType::otUWord);
  } else if constexpr (std::is_integral_v<T>) {
    type->SetName(std::string(BuiltinIntegerName<T>()));
    type->SetKind(IntegerKindOf<T>());
    type->SetOrdType(OrdTypeOf<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    type->SetKind(TTypeKind::tkFloat);
    type->SetFloatType(FloatTypeOf<T>());
    if constexpr (std::is_same_v<T, float>)
      type->SetName("Single");
    else if constexpr (std::is_same_v<T, double>)
      type->SetName("Double");
    else
      type->SetName("Extended");
  } else if constexpr (std::is_same_v<T, TDateTime>) {
    type->SetName("TDateTime");
    type->SetKind(TTypeKind::tkFloat);
    type->SetFloatType(TFloatType::ftDouble);
    type->SetDateTime();
  } else if constexpr (std::is_enum_v<T>) {
    type->SetKind(TTypeKind::tkEnumeration);
    type->SetOrdType(OrdTypeOf<std::underlying_type_t<T>>());
  } else if constexpr (IsSet<T>::value) {
    type->SetKind(TTypeKind::tkSet);
    type->SetOrdType(TOrdType::otUByte);
    type->SetElementType(TypeInfoOf<typename IsSet<T>::Element>());
  } else if constexpr (std::is_same_v<T, TClass>) {
    type->SetName("TClass");
    type->SetKind(TTypeKind::tkClassRef);
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    type->SetKind(TTypeKind::tkProcedure);
  } else if constexpr (std::is_member_pointer_v<T> || IsStdFunction<T>::value) {
    type->SetKind(TTypeKind::tkMethod);
  } else if constexpr (IsSharedPtr<T>::value) {
    type->SetKind(TTypeKind::tkInterface);
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    type->SetName("Pointer");
    type->SetKind(TTypeKind::tkPointer);
  } else if constexpr (std::is_base_of_v<TObject, T>) {
    type->SetKind(TTypeKind::tkClass);
    type->SetInstanceTest(std::make_unique<TInstanceTestOf<T>>());
    type->SetParent(TTypeRegistry::ParentOfClass(typeid(T)));
  } else if constexpr (IsVector<T>::value) {
    type->SetKind(TTypeKind::tkDynArray);
    const TRttiType* element = TypeInfoOf<typename T::value_type>();
    type->SetName("TArray<" + element->Name() + ">");
    type->SetElementType(element);
    type->SetArrayAccess(std::make_unique<TArrayAccessOf<T>>());
  } else if constexpr (IsStdArray<T>::value || std::is_array_v<T>) {
    using Element = typename StaticArrayTraits<T>::Element;
    constexpr size_t count = StaticArrayTraits<T>::Count;
    type->SetKind(TTypeKind::tkArray);
    const TRttiType* element = TypeInfoOf<Element>();
    type->SetName("array[0.." + std::to_string(count == 0 ? 0 : count - 1) + "] of " + element->Name());
    type->SetElementType(element, count);
    // C arrays are boxed as std::array, which has the same layout.
    type->SetArrayAccess(std::make_unique<TArrayAccessOf<std::array<Element, count>>>());
  } else if constexpr (IsStdVocabulary<T> || IsPairOrTuple<T>::value) {
    TStdValueOf<T>::Describe(*type);
  } else if constexpr (std::is_class_v<T>) {
    type->SetKind(TTypeKind::tkRecord);
  }
  return type;
}

}  // namespace detail

}  // namespace didu

// The standard library's types, which MakeTypeDescriptor hands to TStdValueOf.
#include <diduzedido/rtl/StdTypes.h>
