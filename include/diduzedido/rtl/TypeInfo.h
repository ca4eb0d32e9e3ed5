// Run-time type information: one descriptor per type, shared by value logging, object
// walking and component streaming. Descriptors are made on first use for any C++ type
// (TypeInfoOf.h) and filled in by the builders of Reflection.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <diduzedido/rtl/Object.h>

namespace didu {

class TValue;

enum class TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkMRecord
};

enum class TMemberVisibility : uint8_t { mvPrivate, mvProtected, mvPublic, mvPublished };

// How an ordinal is stored: width and signedness.
enum class TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong, otSQWord, otUQWord };
enum class TFloatType : uint8_t { ftSingle, ftDouble, ftExtended };

// Base of every attribute attached to a type or a member.
class TCustomAttribute : public TObject {};
using TAttributePtr = std::shared_ptr<const TCustomAttribute>;
using TAttributes = std::vector<TAttributePtr>;

class TRttiType;

// A named, typed member with a visibility and attributes: a property or a field.
class TRttiMember {
 public:
  virtual ~TRttiMember() = default;
  const std::string& Name() const noexcept { return FName; }
  TMemberVisibility Visibility() const noexcept { return FVisibility; }
  // The member's type; its kind decides whether the member can be logged or streamed.
  const TRttiType* MemberType() const noexcept { return FType; }
  const TAttributes& GetAttributes() const noexcept { return FAttributes; }
  bool HasAttributes() const noexcept { return !FAttributes.empty(); }
  template <class A>
  const A* GetAttribute() const;
  void AddAttribute(TAttributePtr AAttribute) { FAttributes.push_back(std::move(AAttribute)); }

 protected:
  TRttiMember(std::string AName, TMemberVisibility AVisibility, const TRttiType* AType)
      : FName(std::move(AName)), FVisibility(AVisibility), FType(AType) {}

 private:
  std::string FName;
  TMemberVisibility FVisibility;
  const TRttiType* FType;
  TAttributes FAttributes;
};

// A property of a class: read through a getter or a field, written through a setter or a
// field; either side may be missing (write-only and read-only properties).
class TRttiProperty : public TRttiMember {
 public:
  virtual bool IsReadable() const noexcept = 0;
  virtual bool IsWritable() const noexcept = 0;
  // Raise EInvalidCast when the object is not of the declaring class, EPropertyError
  // style errors (EReadError) when the property cannot be read or written.
  virtual TValue GetValue(const TObject* AInstance) const = 0;
  virtual void SetValue(TObject* AInstance, const TValue& AValue) const = 0;

  // The declared default of a published property: a stream leaves a property out when it
  // holds this value. Empty when the property declares none.
  const TValue& Default() const noexcept { return *FDefault; }
  bool HasDefault() const noexcept;
  void SetDefault(const TValue& ADefault);
  // How a store of named settings (an INI file, the registry) keeps the property, for the
  // properties such a store keeps; nullptr for the others. Like the default, and unlike an
  // attribute, it is no part of the member as a log or a filter sees it.
  template <class S>
  const S* StoredAs() const noexcept {
    return dynamic_cast<const S*>(FStoredAs.get());
  }
  void SetStoredAs(std::shared_ptr<const TObject> ADescriptor) { FStoredAs = std::move(ADescriptor); }
  const TRttiType* DeclaringType() const noexcept { return FDeclaringType; }
  ~TRttiProperty() override;

 protected:
  TRttiProperty(std::string AName, TMemberVisibility AVisibility, const TRttiType* AType,
                const TRttiType* ADeclaringType);

 private:
  const TRttiType* FDeclaringType;
  std::unique_ptr<TValue> FDefault;
  std::shared_ptr<const TObject> FStoredAs;
};

// A field of a record, read from and written into the record's raw data.
class TRttiField : public TRttiMember {
 public:
  virtual TValue GetValue(const void* ARecordData) const = 0;
  virtual void SetValue(void* ARecordData, const TValue& AValue) const = 0;

 protected:
  using TRttiMember::TRttiMember;
};

// A constructor of a class, invoked with dynamic arguments.
class TRttiConstructor {
 public:
  virtual ~TRttiConstructor() = default;
  virtual size_t ParameterCount() const noexcept = 0;
  // Raises EInvalidCast when an argument cannot be passed as its parameter; errors of the
  // constructor itself propagate.
  virtual std::unique_ptr<TObject> Invoke(std::span<const TValue> AArguments) const = 0;
  const TRttiType* DeclaringType() const noexcept { return FDeclaringType; }

 protected:
  explicit TRttiConstructor(const TRttiType* ADeclaringType) : FDeclaringType(ADeclaringType) {}

 private:
  const TRttiType* FDeclaringType;
};

// Element access for array types, implemented per C++ container.
class TArrayAccess {
 public:
  virtual ~TArrayAccess() = default;
  virtual size_t Length(const void* AData) const noexcept = 0;
  virtual TValue Element(const void* AData, size_t AIndex) const = 0;
};

// The members of a record whose members are its contents rather than its declaration (a
// map's entries, named by their keys), implemented per C++ container.
class TMemberAccess {
 public:
  virtual ~TMemberAccess() = default;
  virtual size_t Count(const void* AData) const noexcept = 0;
  virtual std::string Name(const void* AData, size_t AIndex) const = 0;
  virtual TValue Value(const void* AData, size_t AIndex) const = 0;
};

// Object test for class types: dynamic_cast to the C++ class.
class TInstanceTest {
 public:
  virtual ~TInstanceTest() = default;
  virtual bool IsInstance(const TObject* AObject) const noexcept = 0;
};

class TRttiType {
 public:
  TRttiType(std::string AName, TTypeKind AKind, std::type_index ACppType);
  TRttiType(const TRttiType&) = delete;
  TRttiType& operator=(const TRttiType&) = delete;
  ~TRttiType();

  const std::string& Name() const noexcept { return FName; }
  TTypeKind Kind() const noexcept { return FKind; }
  std::type_index CppType() const noexcept { return FCppType; }
  const TAttributes& GetAttributes() const noexcept { return FAttributes; }
  template <class A>
  const A* GetAttribute() const;

  // Ordinals and floats.
  TOrdType OrdType() const noexcept { return FOrdType; }
  TFloatType FloatType() const noexcept { return FFloatType; }
  bool IsBoolean() const noexcept { return FIsBoolean; }
  bool IsDateTime() const noexcept { return FIsDateTime; }
  // The unit a number of this type counts in ("ms" for std::chrono::milliseconds), written
  // after it; empty for plain numbers.
  const std::string& Unit() const noexcept { return FUnit; }

  // Enumerations: member names by ordinal (empty when none were registered).
  const std::vector<std::string>& EnumNames() const noexcept { return FEnumNames; }
  // The member's name, or its decimal ordinal when it has none.
  std::string EnumName(int64_t AOrdinal) const;
  // The ordinal of a member name (case-insensitive), or -1.
  int64_t EnumValue(std::string_view AName) const noexcept;

  // Sets: the enumeration the set is made of. Arrays: the element type.
  const TRttiType* ElementType() const noexcept { return FElementType; }
  // Static arrays: the fixed element count.
  size_t ElementCount() const noexcept { return FElementCount; }
  const TArrayAccess* ArrayAccess() const noexcept { return FArrayAccess.get(); }

  // Classes: the parent class (nullptr for TObject; for a class never registered, its C++
  // base on the way to TObject), own and inherited members.
  const TRttiType* Parent() const noexcept { return FParent; }
  bool InheritsFrom(const TRttiType* AClass) const noexcept;
  bool IsInstance(const TObject* AObject) const noexcept;
  // The class's own properties in declaration order, then its parent's, up to the root.
  std::vector<const TRttiProperty*> GetProperties() const;
  const std::vector<std::unique_ptr<TRttiProperty>>& GetDeclaredProperties() const noexcept { return FProperties; }
  // The first property of that name (exact), searching own properties first.
  const TRttiProperty* GetProperty(std::string_view AName) const noexcept;
  // Own constructors in declaration order, then the parent's, up to the root.
  std::vector<const TRttiConstructor*> GetConstructors() const;

  // Records: fields in declaration order.
  const std::vector<std::unique_ptr<TRttiField>>& GetFields() const noexcept { return FFields; }
  // Records whose members come with each value (maps): nullptr for records of fields.
  const TMemberAccess* MemberAccess() const noexcept { return FMemberAccess.get(); }

  // Filled in by the descriptor factories and the builders of Reflection.h.
  void SetName(std::string AName) { FName = std::move(AName); }
  void SetKind(TTypeKind AKind) noexcept { FKind = AKind; }
  void SetOrdType(TOrdType AOrdType) noexcept { FOrdType = AOrdType; }
  void SetFloatType(TFloatType AFloatType) noexcept { FFloatType = AFloatType; }
  void SetBoolean() noexcept { FIsBoolean = true; }
  void SetDateTime() noexcept { FIsDateTime = true; }
  void SetUnit(std::string AUnit) { FUnit = std::move(AUnit); }
  void SetEnumNames(std::vector<std::string> ANames) { FEnumNames = std::move(ANames); }
  void SetElementType(const TRttiType* AType, size_t ACount = 0) noexcept {
    FElementType = AType;
    FElementCount = ACount;
  }
  void SetArrayAccess(std::unique_ptr<TArrayAccess> AAccess) { FArrayAccess = std::move(AAccess); }
  void SetMemberAccess(std::unique_ptr<TMemberAccess> AAccess) { FMemberAccess = std::move(AAccess); }
  void SetParent(const TRttiType* AParent) noexcept { FParent = AParent; }
  void SetInstanceTest(std::unique_ptr<TInstanceTest> ATest) { FInstanceTest = std::move(ATest); }
  bool HasInstanceTest() const noexcept { return FInstanceTest != nullptr; }
  void AddAttribute(TAttributePtr AAttribute) { FAttributes.push_back(std::move(AAttribute)); }
  TRttiProperty& AddProperty(std::unique_ptr<TRttiProperty> AProperty);
  TRttiField& AddField(std::unique_ptr<TRttiField> AField);
  void AddConstructor(std::unique_ptr<TRttiConstructor> AConstructor);
  bool IsRegistered() const noexcept { return FRegistered; }
  void MarkRegistered() noexcept { FRegistered = true; }

 private:
  std::string FName;
  TTypeKind FKind;
  std::type_index FCppType;
  TOrdType FOrdType = TOrdType::otSLong;
  TFloatType FFloatType = TFloatType::ftDouble;
  bool FIsBoolean = false;
  bool FIsDateTime = false;
  bool FRegistered = false;
  std::string FUnit;
  std::vector<std::string> FEnumNames;
  const TRttiType* FElementType = nullptr;
  size_t FElementCount = 0;
  std::unique_ptr<TArrayAccess> FArrayAccess;
  std::unique_ptr<TMemberAccess> FMemberAccess;
  const TRttiType* FParent = nullptr;
  std::unique_ptr<TInstanceTest> FInstanceTest;
  TAttributes FAttributes;
  std::vector<std::unique_ptr<TRttiProperty>> FProperties;
  std::vector<std::unique_ptr<TRttiField>> FFields;
  std::vector<std::unique_ptr<TRttiConstructor>> FConstructors;
};

namespace detail {

// The library's own types are described when the type registry is first used, not by
// start-up objects, which may run after a program's own start-up code. Each first use of
// a type asks here before it takes any lock of its own, so that a thread waiting for the
// description never holds what the describing thread needs.
extern std::atomic<bool> gBuiltInTypesDescribed;
// Describes them once per process; returns at once while that is under way on the
// calling thread (a description asking for a type); other threads wait until it is done.
void DescribeBuiltInTypes() noexcept;
inline void EnsureBuiltInTypesDescribed() noexcept {
  if (!gBuiltInTypesDescribed.load(std::memory_order_acquire)) DescribeBuiltInTypes();
}

template <class A>
const A* FindAttribute(const TAttributes& AAttributes) {
  for (const auto& attribute : AAttributes)
    if (auto* found = dynamic_cast<const A*>(attribute.get())) return found;
  return nullptr;
}
}  // namespace detail

template <class A>
const A* TRttiMember::GetAttribute() const {
  return detail::FindAttribute<A>(FAttributes);
}
template <class A>
const A* TRttiType::GetAttribute() const {
  return detail::FindAttribute<A>(FAttributes);
}

// The process-wide table of descriptors, keyed by C++ type. Descriptors live as long as
// the program. Lookups are thread-safe; registration is meant for start-up.
class TTypeRegistry {
 public:
  using TFactory = std::unique_ptr<TRttiType> (*)();
  // The descriptor of a C++ type, made by AFactory on first use.
  static TRttiType& Get(std::type_index ACppType, TFactory AFactory);
  // Adds a descriptor for its C++ type; when one exists already, that one is kept and returned.
  static TRttiType& Insert(std::unique_ptr<TRttiType> AType);
  // The descriptor of a C++ type if one exists.
  static TRttiType* Find(std::type_index ACppType) noexcept;
  // A registered type by name (case-insensitive), or nullptr.
  static const TRttiType* FindByName(std::string_view AName) noexcept;
  // The class of an object, or AStaticClass for a nil one.
  static const TRttiType* ClassOf(const TObject* AObject, const TRttiType* AStaticClass);
  // The descriptor of a class known by its C++ type alone (an object's dynamic type). A
  // class never registered gets one on first use, named after the C++ class, with the
  // parent that ParentOfClass gives it.
  static const TRttiType* ForClass(const std::type_info& AClass);
  // The class a TObject descendant inherits from, read from the C++ class itself: its first
  // public base on the way to TObject, described like any class. So a class that was never
  // registered still has its registered ancestors' members, and its description does not
  // depend on how its objects were reached. nullptr for TObject.
  static const TRttiType* ParentOfClass(const std::type_info& AClass);
  // Keeps a name lookup for a type registered through the builders.
  static void IndexName(const TRttiType& AType);
};

// A readable C++ type name without namespaces ("ns::TFoo" -> "TFoo").
std::string DemangledName(const std::type_info& AType);
// A type's name as a C++ developer writes it: namespaces kept, the standard library's
// inline namespaces and spelled-out strings left out ("std::string", not
// "std::__cxx11::basic_string<char, ...>"), and the wrapper std::throw_with_nested puts
// around an exception seen through ("std::runtime_error").
std::string CppTypeName(const std::type_info& AType);

}  // namespace didu
