// TValue: a dynamic value that carries any C++ value together with its run-time type.
// Every logging call takes one; it is implicitly constructible from scalars, strings,
// enumerations, sets, objects, records and arrays, and from the standard library's
// vocabulary types (StdTypes.h), so logger.Debug("abc"), logger.Debug(42) and
// logger.Debug(myRecord) read naturally. A value's type is the descriptor that
// TypeInfoOf<T>() (TypeInfoOf.h, which comes with this header) gives its C++ type.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Set.h>
#include <diduzedido/rtl/StdTypeTraits.h>
#include <diduzedido/rtl/TypeInfo.h>

namespace didu {

// Defined in TypeInfoOf.h, which this header includes at its end.
template <class T>
const TRttiType* TypeInfoOf();

namespace detail {

template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Element = E;
};

template <class T>
struct IsStdFunction : std::false_type {};
template <class S>
struct IsStdFunction<std::function<S>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};

template <class T>
inline constexpr bool IsCharArray = std::is_array_v<T> &&
                                    (std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

// Types that a TValue holds as text.
template <class T>
inline constexpr bool IsStringLike = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                                     std::is_same_v<T, const char*> || std::is_same_v<T, char*> || IsCharArray<T>;

template <class T>
inline constexpr bool IsObjectPointer = (std::is_pointer_v<T> &&
                                         std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>);

}  // namespace detail

class TValue {
 public:
  TValue() noexcept : FInt(0) {}
  TValue(const TValue&) = default;
  TValue(TValue&&) noexcept = default;
  TValue& operator=(const TValue&) = default;
  TValue& operator=(TValue&&) noexcept = default;
  ~TValue() = default;

  // Implicit from any C++ value: the natural spelling at a logging call.
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, TValue>)
  TValue(const T& AValue) : TValue() {  // NOLINT(google-explicit-constructor)
    Assign<std::remove_cv_t<T>>(AValue);
  }

  // A text taken over without a copy.
  TValue(std::string&& AText) : TValue() { AssignString(std::move(AText)); }  // NOLINT(google-explicit-constructor)

  template <class T>
  static TValue From(const T& AValue) {
    return TValue(AValue);
  }
  static TValue Empty() noexcept { return TValue(); }
  // A value of an ordinal, enumeration or set type from its ordinal (bits, for a set).
  static TValue FromOrdinal(const TRttiType* AType, int64_t AOrdinal);
  // A value of a floating type (date-times included).
  static TValue FromFloat(const TRttiType* AType, long double AValue);
  // An object reference typed as AClass (the object's own class when AClass is nullptr).
  static TValue FromObject(TObject* AObject, const TRttiType* AClass = nullptr);
  // A value of a text type (strings, std::filesystem::path).
  static TValue FromText(const TRttiType* AType, std::string AText);
  // A value of a record or array type over data it shares with its copies: what the
  // type's field, member or array accessors read.
  static TValue FromData(const TRttiType* AType, std::shared_ptr<const void> AData);
  // An exception as one value. One of the library's family is referred to, as a value
  // made from it is; any other is replaced by an owned Exception that keeps its what()
  // text and its nested exception, typed by its dynamic class as C++ spells it
  // ("std::runtime_error"), so the value outlives the original. From an exception_ptr
  // (std::current_exception() in a catch (...)) the value keeps the exception alive; a
  // thrown object of no exception class is an Exception with the object's text if it is a
  // string, else "(unknown exception)". A null exception_ptr gives an empty value.
  static TValue FromException(const std::exception& AException);
  static TValue FromException(std::exception_ptr AException);
  // The result of ACall (a property getter, say). A reference or pointer result is taken
  // as TValue takes it. An object returned by value has no owner but the caller, so the
  // value takes it over: the object is built in place (a class that cannot be copied or
  // moved can be returned too) and lives as long as the value or any copy of it.
  template <class F>
  static TValue FromResult(F&& ACall);

  // True for a value without a type, a nil object, class reference, method, pointer,
  // procedure or interface, a dynamic array of length 0, and a null value.
  bool IsEmpty() const noexcept;
  // A value of a std::optional or std::variant type that holds nothing (an empty optional,
  // a variant holding std::monostate or valueless): empty, but still a typed value that a
  // log shows, as "(empty)".
  bool IsNull() const noexcept { return Kind() == TTypeKind::tkVariant; }
  TTypeKind Kind() const noexcept { return FType ? FType->Kind() : TTypeKind::tkUnknown; }
  const TRttiType* TypeInfo() const noexcept { return FType; }
  std::string TypeName() const;

  bool IsObject() const noexcept { return Kind() == TTypeKind::tkClass; }
  TObject* AsObject() const;
  bool IsClass() const noexcept { return Kind() == TTypeKind::tkClassRef; }
  TClass AsClass() const;
  bool IsOrdinal() const noexcept;
  int64_t AsOrdinal() const;
  // The member bits of a set value (bit N for ordinal N); EInvalidCast for other values.
  uint64_t AsSetBits() const;
  bool IsArray() const noexcept { return Kind() == TTypeKind::tkArray || Kind() == TTypeKind::tkDynArray; }
  bool IsString() const noexcept;

  // Type tests and extraction for a given C++ type. An empty value counts as any type and
  // reads as its zero. Integers of any width pass as 32-bit signed or unsigned (cut to the
  // low 32 bits), integers pass as floating and date-time values; classes pass for
  // themselves and their descendants. AsType raises EInvalidCast for other values.
  template <class T>
  bool IsType() const noexcept;
  template <class T>
  T AsType() const;

  int32_t AsInteger() const { return AsType<int32_t>(); }
  uint32_t AsCardinal() const { return AsType<uint32_t>(); }
  int64_t AsInt64() const { return AsType<int64_t>(); }
  long double AsExtended() const { return AsType<long double>(); }
  bool AsBoolean() const { return AsType<bool>(); }
  const void* AsPointer() const { return AsType<const void*>(); }
  // The text of a string or character value.
  std::string AsString() const;

  // The platform's default text of the value.
  std::string ToString() const;
  // The text a string value holds, without a copy; nullptr for any other value.
  const std::string* HeldString() const noexcept;
  // Drops what the value owns on the heap unless it is a string, whose buffer a reused
  // value keeps for the next text assigned to it.
  void ReleaseUnlessString() noexcept;
  // Makes the value independent of objects it only refers to, for a reader on another
  // thread that may come after the object is gone: such an object is replaced by an owned
  // stand-in that keeps what could be read of it now. The value's type stays the object's
  // class, ToString stays its text, and the stand-in of an Exception is an Exception with
  // the same message; tests for the object's own class answer false, since
  // the object is not there to be cast. Records, arrays and objects the value owns are kept.
  void Detach();
  // Makes the value a string value holding AText, in the text buffer it already has.
  void AssignText(std::string_view AText);

  // The exception an exception value carries nested in it (std::throw_with_nested), as
  // FromException makes it; empty when there is none or the value is no exception.
  TValue NestedException() const;

  size_t GetArrayLength() const;
  TValue GetArrayElement(size_t AIndex) const;
  // The address of the held data (the record of a record value, the array of an array).
  const void* GetReferenceToRawData() const noexcept;

 private:
  template <class T>
  void Assign(const T& AValue);
  void AssignString(std::string AText);
  // A value of an object kept alive by AOwner, which the value shares.
  static TValue OwnedObject(TObject* AObject, const TRttiType* AClass, std::shared_ptr<const void> AOwner);
  [[noreturn]] void RaiseInvalidCast() const;
  bool IsIntegerKind() const noexcept;
  bool IsFloatCompatible() const noexcept;
  long double FloatValue() const noexcept;
  bool IsObjectOf(const TRttiType* AClass) const noexcept;
  bool IsBoxOf(const TRttiType* AType) const noexcept { return FType == AType; }

  const TRttiType* FType = nullptr;
  union {
    int64_t FInt;  // ordinals: sign- or zero-extended by OrdType; sets: their bits
    long double FFloat;
    const void* FPointer;
    TObject* FObject;
    const TRttiType* FClass;
  };
  std::string FString;
  // Records and arrays, closures, and objects the value owns (FObject points into it);
  // shared by copies, never written through.
  std::shared_ptr<const void> FBox;
};

using TValueArray = std::vector<TValue>;

// ---------------------------------------------------------------------------------------
// Construction and extraction.

template <class T>
void TValue::Assign(const T& AValue) {
  using detail::IsSet;
  if constexpr (detail::IsStringLike<T>) {
    if constexpr (std::is_pointer_v<T>) {
      AssignString(AValue ? std::string(AValue) : std::string());
    } else if constexpr (detail::IsCharArray<T>) {
      // A string literal: stop at the terminating zero.
      AssignString(std::string(AValue, std::char_traits<char>::length(AValue)));
    } else {
      AssignString(std::string(AValue));
    }
  } else if constexpr (std::is_same_v<T, TDateTime>) {
    FType = TypeInfoOf<TDateTime>();
    FFloat = static_cast<double>(AValue);
  } else if constexpr (std::is_floating_point_v<T>) {
    FType = TypeInfoOf<T>();
    FFloat = AValue;
  } else if constexpr (std::is_integral_v<T>) {
    FType = TypeInfoOf<T>();
    FInt = static_cast<int64_t>(AValue);
  } else if constexpr (std::is_enum_v<T>) {
    FType = TypeInfoOf<T>();
    FInt = static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(AValue));
  } else if constexpr (IsSet<T>::value) {
    FType = TypeInfoOf<T>();
    FInt = AValue.Bits();
  } else if constexpr (std::is_same_v<T, TClass>) {
    FType = TypeInfoOf<TClass>();
    FClass = AValue;
  } else if constexpr (detail::IsObjectPointer<T>) {
    // An object is typed by its own class; a nil reference by the reference's class.
    FObject = const_cast<TObject*>(static_cast<const TObject*>(AValue));
    FType = TTypeRegistry::ClassOf(FObject, TypeInfoOf<std::remove_cv_t<std::remove_pointer_t<T>>>());
  } else if constexpr (std::is_base_of_v<TObject, T>) {
    // An object passed by reference is logged as a reference to it.
    FObject = const_cast<TObject*>(static_cast<const TObject*>(&AValue));
    FType = TTypeRegistry::ClassOf(FObject, TypeInfoOf<T>());
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    FType = TypeInfoOf<T>();
    FPointer = reinterpret_cast<const void*>(AValue);
  } else if constexpr (std::is_pointer_v<T>) {
    FType = TypeInfoOf<T>();
    FPointer = static_cast<const void*>(AValue);
  } else if constexpr (std::is_null_pointer_v<T>) {
    FType = TypeInfoOf<std::nullptr_t>();
    FPointer = nullptr;
  } else if constexpr (detail::IsStdFunction<T>::value || detail::IsSharedPtr<T>::value ||
                       std::is_member_pointer_v<T>) {
    // Closures, interfaces and methods: kept alive by the box, nil when empty.
    FType = TypeInfoOf<T>();
    if (AValue) FBox = std::make_shared<T>(AValue);
    FPointer = FBox.get();
  } else if constexpr (detail::IsStdVocabulary<T>) {
    *this = detail::TStdValueOf<T>::Make(AValue);
  } else if constexpr (std::is_array_v<T>) {
    using Element = std::remove_cv_t<std::remove_extent_t<T>>;
    auto box = std::make_shared<std::array<Element, std::extent_v<T>>>();
    std::copy(std::begin(AValue), std::end(AValue), box->begin());
    FType = TypeInfoOf<T>();
    FBox = std::move(box);
  } else {
    static_assert(std::is_copy_constructible_v<T>, "a TValue holds a copy of a record or array");
    FType = TypeInfoOf<T>();
    FBox = std::make_shared<T>(AValue);
  }
}

template <class F>
TValue TValue::FromResult(F&& ACall) {
  using R = std::invoke_result_t<F&>;
  if constexpr (!std::is_reference_v<R> && std::is_base_of_v<TObject, std::remove_cv_t<R>>) {
    using T = std::remove_cv_t<R>;
    struct TOwned {
      explicit TOwned(std::remove_reference_t<F>& AMake) : Object(std::invoke(AMake)) {}
      T Object;
    };
    auto owned = std::make_shared<TOwned>(ACall);
    TValue result;
    result.FObject = &owned->Object;
    // A prvalue has no other dynamic type than its own.
    result.FType = TypeInfoOf<T>();
    result.FBox = std::shared_ptr<const void>(std::move(owned), result.FObject);
    return result;
  } else {
    return TValue(std::invoke(ACall));
  }
}

template <class T>
bool TValue::IsType() const noexcept {
  using U = std::remove_cv_t<T>;
  if (!FType) return true;
  if constexpr (std::is_same_v<U, bool>) {
    return FType->IsBoolean();
  } else if constexpr (std::is_integral_v<U>) {
    return IsIntegerKind();
  } else if constexpr (std::is_floating_point_v<U> || std::is_same_v<U, TDateTime>) {
    return IsFloatCompatible();
  } else if constexpr (std::is_same_v<U, std::string>) {
    return IsString();
  } else if constexpr (std::is_same_v<U, TClass>) {
    return Kind() == TTypeKind::tkClassRef;
  } else if constexpr (detail::IsObjectPointer<U>) {
    return IsObjectOf(TypeInfoOf<std::remove_cv_t<std::remove_pointer_t<U>>>());
  } else if constexpr (std::is_same_v<U, const void*> || std::is_same_v<U, void*>) {
    return Kind() == TTypeKind::tkPointer;
  } else if constexpr (detail::IsStdVocabulary<U>) {
    return detail::TStdValueOf<U>::Holds(*this);
  } else {
    return FType == TypeInfoOf<U>();
  }
}

template <class T>
T TValue::AsType() const {
  using U = std::remove_cv_t<T>;
  if (!IsType<U>()) RaiseInvalidCast();
  if constexpr (std::is_same_v<U, bool>) {
    return FType && FInt != 0;
  } else if constexpr (std::is_integral_v<U>) {
    return FType ? static_cast<U>(FInt) : U{};
  } else if constexpr (std::is_same_v<U, TDateTime>) {
    return TDateTime(static_cast<double>(FloatValue()));
  } else if constexpr (std::is_floating_point_v<U>) {
    return static_cast<U>(FloatValue());
  } else if constexpr (std::is_same_v<U, std::string>) {
    return AsString();
  } else if constexpr (std::is_same_v<U, TClass>) {
    return FType ? FClass : nullptr;
  } else if constexpr (detail::IsObjectPointer<U>) {
    return FType ? dynamic_cast<U>(FObject) : nullptr;
  } else if constexpr (std::is_same_v<U, const void*> || std::is_same_v<U, void*>) {
    return FType ? const_cast<U>(FPointer) : nullptr;
  } else if constexpr (std::is_enum_v<U>) {
    return FType ? static_cast<U>(FInt) : U{};
  } else if constexpr (detail::IsSet<U>::value) {
    return FType ? U::FromBits(static_cast<uint8_t>(FInt)) : U{};
  } else if constexpr (std::is_base_of_v<TObject, U>) {
    // A copy of the object, which the value refers to or owns.
    if (!FType) return U{};
    const U* object = dynamic_cast<const U*>(FObject);
    if (!object) RaiseInvalidCast();
    return *object;
  } else if constexpr (detail::IsStdVocabulary<U>) {
    return detail::TStdValueOf<U>::Extract(*this);
  } else {
    if (!FType) return U{};
    return *static_cast<const U*>(FBox.get());
  }
}

}  // namespace didu

// The descriptors of the types above: TypeInfoOf and what it makes them with.
#include <diduzedido/rtl/TypeInfoOf.h>
