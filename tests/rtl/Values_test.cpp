/*
 * Checks TValue, which holds any C++ value together with its reflected type. The tests cover the
 * names and kinds given to built-in types, emptiness, ordinal widening and narrowing, type tests
 * and casts, text conversion, array and record access, and the lifetime of objects returned by a
 * callable. The types declared first are registered through DIDU_REFLECT, so the enum, record and
 * class cases report their registered names and fields. TCounted counts its live instances to show
 * when a TValue owns an object and when it only refers to one.
 */
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/rtl/Values.h>

namespace didu {
namespace {

// Names are registered in declaration order, so ordinal 1 is "fPear".
enum class TFruit : uint8_t { fApple, fPear };
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
// An empty subclass, so tests can tell the dynamic class apart from TPersistent.
class TShape : public TPersistent {};

DIDU_REFLECT(ValuesTestTypes) {
  ReflectEnum<TFruit>("TFruit", {"fApple", "fPear"});
  // Fields are listed X then Y; the record test expects GetFields()[0] to read X.
  ReflectRecord<TPoint>("TPoint").Field("X", &TPoint::X).Field("Y", &TPoint::Y);
  ReflectClass<TShape, TPersistent>("TShape");
}

struct TypeNameCase {
  TValue Value;
  std::string Name;
  TTypeKind Kind;
};

TEST(TValue, BuiltInTypesCarryTheNamesALogReaderExpects) {
  int dummy = 0;
  // Every string form maps to "string", 1LL maps to "Int64" like int64_t, bool is an enumeration,
  // TDateTime is a float kind and a std::array reports its bounds 0..2.
  const TypeNameCase cases[] = {
      {TValue(std::string("s")), "string", TTypeKind::tkUString},
      {TValue("literal"), "string", TTypeKind::tkUString},
      {TValue(static_cast<const char*>("p")), "string", TTypeKind::tkUString},
      {TValue(int32_t{1}), "Integer", TTypeKind::tkInteger},
      {TValue(uint32_t{1}), "Cardinal", TTypeKind::tkInteger},
      {TValue(int64_t{1}), "Int64", TTypeKind::tkInt64},
      {TValue(1LL), "Int64", TTypeKind::tkInt64},
      {TValue(uint64_t{1}), "UInt64", TTypeKind::tkInt64},
      {TValue(int16_t{1}), "SmallInt", TTypeKind::tkInteger},
      {TValue(uint16_t{1}), "Word", TTypeKind::tkInteger},
      {TValue(int8_t{1}), "ShortInt", TTypeKind::tkInteger},
      {TValue(uint8_t{1}), "Byte", TTypeKind::tkInteger},
      {TValue(true), "Boolean", TTypeKind::tkEnumeration},
      {TValue(1.5), "Double", TTypeKind::tkFloat},
      {TValue(1.5f), "Single", TTypeKind::tkFloat},
      {TValue(1.5L), "Extended", TTypeKind::tkFloat},
      {TValue(TDateTime(45000.5)), "TDateTime", TTypeKind::tkFloat},
      {TValue(u'x'), "Char", TTypeKind::tkWChar},
      {TValue('x'), "AnsiChar", TTypeKind::tkChar},
      {TValue(static_cast<void*>(&dummy)), "Pointer", TTypeKind::tkPointer},
      {TValue(&dummy), "Pointer", TTypeKind::tkPointer},
      {TValue(TFruit::fPear), "TFruit", TTypeKind::tkEnumeration},
      {TValue(TPoint{}), "TPoint", TTypeKind::tkRecord},
      {TValue(std::vector<int32_t>{1}), "TArray<Integer>", TTypeKind::tkDynArray},
      {TValue(std::array<int8_t, 3>{}), "array[0..2] of ShortInt", TTypeKind::tkArray},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Value.TypeName(), c.Name);
    EXPECT_EQ(c.Value.Kind(), c.Kind) << c.Name;
  }
}

TEST(TValue, EmptinessFollowsTheKind) {
  // Nil object, pointer and class references count as empty, as do an empty vector and an empty
  // std::function; an empty string and zero do not.
  TShape* nilShape = nullptr;
  void* nilPointer = nullptr;
  TClass nilClass = nullptr;
  EXPECT_TRUE(TValue().IsEmpty());
  EXPECT_TRUE(TValue(nilShape).IsEmpty());
  EXPECT_TRUE(TValue(nilPointer).IsEmpty());
  EXPECT_TRUE(TValue(nilClass).IsEmpty());
  EXPECT_TRUE(TValue(std::vector<int>{}).IsEmpty());
  EXPECT_TRUE(TValue(std::function<void()>{}).IsEmpty());
  EXPECT_FALSE(TValue(std::string()).IsEmpty());
  EXPECT_FALSE(TValue(0).IsEmpty());
  EXPECT_FALSE(TValue(std::array<int, 0>{}).IsEmpty());  // a static array is never empty
  EXPECT_FALSE(TValue(std::function<void()>([] {})).IsEmpty());
}

TEST(TValue, IntegerKindsWidenAndNarrowToTheirBitPatterns) {
  // Narrowing 0x1'0000'0005 to 32 bits keeps the low bits, 5. An Integer of -1 read as Cardinal is
  // all ones, and UInt64 max read as an ordinal is -1.
  EXPECT_EQ(TValue(int64_t{0x1'0000'0005}).AsInteger(), 5);
  EXPECT_EQ(TValue(int32_t{-1}).AsCardinal(), 0xFFFFFFFFu);
  EXPECT_EQ(TValue(uint64_t{std::numeric_limits<uint64_t>::max()}).AsOrdinal(), -1);
  EXPECT_EQ(TValue(7).AsExtended(), 7.0L);
  EXPECT_DOUBLE_EQ(static_cast<double>(TValue(3).AsType<TDateTime>()), 3.0);
  EXPECT_EQ(TValue('A').AsOrdinal(), 65);
  EXPECT_EQ(TValue(TFruit::fPear).AsOrdinal(), 1);
  EXPECT_TRUE(TValue(true).IsOrdinal());
  EXPECT_FALSE(TValue(1.5).IsOrdinal());
}

TEST(TValue, TypeTestsOfTheLogger) {
  TMemoryStream stream;
  // A stream pointer passes IsType for its own static type and for its base TObject, but not for
  // the unrelated TComponent.
  TValue streamValue(&stream);
  EXPECT_TRUE(streamValue.IsType<TStream*>());
  EXPECT_TRUE(streamValue.IsType<TObject*>());
  EXPECT_FALSE(streamValue.IsType<TComponent*>());
  EXPECT_EQ(streamValue.AsType<TStream*>(), &stream);

  // Type tests keep bool apart from integers, yet a Double passes as long double and a Byte passes
  // as TDateTime.
  EXPECT_TRUE(TValue(true).IsType<bool>());
  EXPECT_FALSE(TValue(1).IsType<bool>());
  EXPECT_FALSE(TValue("x").IsType<int32_t>());
  EXPECT_FALSE(TValue(1.5).IsType<int32_t>());
  EXPECT_TRUE(TValue(1.5).IsType<long double>());
  EXPECT_TRUE(TValue(uint8_t{1}).IsType<TDateTime>());
  EXPECT_FALSE(TValue(1).IsType<const void*>());
  // AsType raises EInvalidCast for a type that IsType rejects.
  EXPECT_THROW(TValue("x").AsType<int32_t>(), EInvalidCast);
}

TEST(TValue, EmptyValueCountsAsAnyTypeAndReadsAsZero) {
  const TValue empty;
  EXPECT_TRUE(empty.IsType<int32_t>());
  EXPECT_TRUE(empty.IsType<bool>());
  EXPECT_TRUE(empty.IsType<TStream*>());
  EXPECT_TRUE(empty.IsOrdinal());
  EXPECT_FALSE(empty.IsArray());
  EXPECT_EQ(empty.AsInteger(), 0);
  EXPECT_FALSE(empty.AsBoolean());
  EXPECT_EQ(empty.AsType<TStream*>(), nullptr);
  EXPECT_EQ(empty.AsExtended(), 0.0L);
  EXPECT_EQ(empty.TypeName(), "");
}

TEST(TValue, ToStringGivesThePlatformDefaultText) {
  TShape shape;
  EXPECT_EQ(TValue(42).ToString(), "42");
  EXPECT_EQ(TValue(uint64_t{18446744073709551615ull}).ToString(), "18446744073709551615");
  EXPECT_EQ(TValue(-7).ToString(), "-7");
  EXPECT_EQ(TValue("abc").ToString(), "abc");
  EXPECT_EQ(TValue(true).ToString(), "True");
  EXPECT_EQ(TValue(TFruit::fPear).ToString(), "fPear");
  EXPECT_EQ(TValue(u'\u00e9').ToString(), "\u00e9");
  // The AnsiChar byte is converted through the code page into UTF-8.
  EXPECT_EQ(TValue('\xE9').ToString(), "\u00e9");  // AnsiChar through the code page
  EXPECT_EQ(TValue(1.5).ToString(), "1.5");
  EXPECT_EQ(TValue(TPoint{}).ToString(), "(record)");
  EXPECT_EQ(TValue(std::vector<int>{1}).ToString(), "(array)");
  EXPECT_EQ(TValue().ToString(), "(empty)");
  EXPECT_EQ(TValue(TSet<TFruit>{TFruit::fApple, TFruit::fPear}).ToString(), "[fApple,fPear]");
  // Object text starts with the class name and an address. rfind at 0 checks only the prefix,
  // since the address varies.
  EXPECT_EQ(TValue(&shape).ToString().rfind("(TShape @ ", 0), 0u);
}

TEST(TValue, ArraysExposeTheirElements) {
  const int32_t cArray[] = {4, 5, 6};
  // A vector, a C array and a std::array all expose their length and typed elements; an index
  // equal to the length raises.
  for (const TValue& array :
       {TValue(std::vector<int32_t>{4, 5, 6}), TValue(cArray), TValue(std::array<int32_t, 3>{4, 5, 6})}) {
    ASSERT_TRUE(array.IsArray());
    ASSERT_EQ(array.GetArrayLength(), 3u);
    EXPECT_EQ(array.GetArrayElement(2).AsInteger(), 6);
    EXPECT_EQ(array.GetArrayElement(0).TypeName(), "Integer");
    EXPECT_THROW(array.GetArrayElement(3), EArgumentOutOfRangeException);
  }
}

TEST(TValue, RecordsAreCopiedAndReadThroughTheirFields) {
  TPoint point{3, 4};
  TValue value(point);
  // The value copied the record at construction, so its stored X stays 3.
  point.X = 99;  // the value holds its own copy
  const TRttiType* type = value.TypeInfo();
  ASSERT_EQ(type->GetFields().size(), 2u);
  // A field getter reads from the raw data pointer of the value that holds the record.
  EXPECT_EQ(type->GetFields()[0]->GetValue(value.GetReferenceToRawData()).AsInteger(), 3);
  EXPECT_EQ(value.AsType<TPoint>().Y, 4);
  TValue copy = value;
  // Copying a TValue shares the stored record instead of duplicating it, so both raw data pointers
  // are equal.
  EXPECT_EQ(copy.GetReferenceToRawData(), value.GetReferenceToRawData());
}

TEST(TValue, ObjectsAreTypedByTheirOwnClassNilReferencesByTheirs) {
  TShape shape;
  TPersistent* asBase = &shape;
  // A non-nil reference reports its dynamic class, TShape, even when passed as a TPersistent*.
  TValue value(asBase);
  EXPECT_TRUE(value.IsObject());
  EXPECT_EQ(value.TypeName(), "TShape");
  EXPECT_EQ(value.AsObject(), &shape);
  TPersistent* nilBase = nullptr;
  // A nil reference has no object, so its type comes from the static pointer type.
  EXPECT_EQ(TValue(nilBase).TypeName(), "TPersistent");
  TShape* nilShape = nullptr;
  EXPECT_TRUE(TValue(nilShape).IsType<TPersistent*>());
  EXPECT_FALSE(TValue(nilShape).IsType<TComponent*>());
}

TEST(TValue, AnUnregisteredClassDescendsFromItsBaseHoweverItIsReached) {
  // A local class that was never registered: TValue still names it and places it under TShape.
  class TUnnamedShape : public TShape {};
  TUnnamedShape shape;
  const TValue byOwnType(shape);
  EXPECT_EQ(byOwnType.TypeName(), "TUnnamedShape");
  EXPECT_EQ(byOwnType.TypeInfo()->Parent(), TypeInfoOf<TShape>());
  TShape* reference = &shape;
  // Reached through a TShape*, the object resolves to the same type info as when the value is
  // built from the object itself.
  EXPECT_EQ(TValue(reference).TypeInfo(), byOwnType.TypeInfo());
  EXPECT_TRUE(byOwnType.TypeInfo()->InheritsFrom(TypeInfoOf<TPersistent>()));
}

// Counts its live instances; cannot be copied or moved.
class TCounted : public TPersistent {
 public:
  // FLive is a reference, so the counter must outlive every instance that touches it.
  explicit TCounted(int& ALive) : FLive(ALive) { ++FLive; }
  TCounted(const TCounted&) = delete;
  TCounted& operator=(const TCounted&) = delete;
  ~TCounted() override { --FLive; }

 private:
  int& FLive;
};

TEST(TValue, AnObjectReturnedByValueLivesAsLongAsAnyCopyOfTheValue) {
  int live = 0;
  TValue copy;
  {
    // FromResult calls the lambda and takes over the returned object. The prvalue is built in
    // place, since copy and move are deleted, so exactly one instance exists.
    const TValue value = TValue::FromResult([&] { return TCounted(live); });
    EXPECT_EQ(live, 1);
    EXPECT_EQ(value.TypeInfo(), TypeInfoOf<TCounted>());
    EXPECT_NE(dynamic_cast<TCounted*>(value.AsObject()), nullptr);
    copy = value;
    EXPECT_EQ(copy.AsObject(), value.AsObject());
  }
  // The copy still shares the object after the original value has left scope.
  EXPECT_EQ(live, 1);
  // The raw data of an object value is a slot that holds the object pointer.
  EXPECT_EQ(*static_cast<TObject* const*>(copy.GetReferenceToRawData()), copy.AsObject());
  copy = TValue();
  // Dropping the last copy destroys the object, so the count returns to 0.
  EXPECT_EQ(live, 0);

  // A returned reference is not taken over.
  TCounted kept(live);
  // A returned reference only refers to kept, so the count is still 1 afterwards.
  EXPECT_EQ(TValue::FromResult([&]() -> TCounted& { return kept; }).AsObject(), &kept);
  EXPECT_EQ(TValue::FromResult([] { return int32_t{7}; }).AsInteger(), 7);
  EXPECT_EQ(live, 1);
}

}  // namespace
}  // namespace didu
