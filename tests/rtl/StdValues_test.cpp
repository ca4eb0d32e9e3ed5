// Values of the standard library's vocabulary types: their names, kinds and texts, reading
// them back, and exceptions held past the original's life.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Values.h>

namespace stdvalues {
// Empty type whose namespace must appear in the pair's type name.
struct TRecordInside {};
// Exception outside the library's Exception hierarchy, used to check how foreign exceptions are
// held.
struct TAppError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace stdvalues

namespace didu {
namespace {

// One row of the table: the value with its expected ToString text, TypeName and Kind.
struct StdTypeCase {
  TValue Value;
  std::string Text;
  std::string Name;
  TTypeKind Kind;
};

TEST(StdValues, NamesKindsAndTexts) {
  using namespace std::chrono_literals;
  // An engaged optional takes its content's name and kind, while an empty one keeps its own name
  // with the variant kind; a variant reports its active alternative. Durations print their count
  // with a unit (s, ms, min, ks), or, for a ratio without a short name such as the 604800 of
  // weeks, that ratio in brackets before s. Integer durations are tkInteger or tkInt64 by the
  // width of their count.
  const StdTypeCase cases[] = {
      {std::optional<std::string>("x"), "x", "string", TTypeKind::tkUString},
      {std::optional<std::string>(), "(empty)", "std::optional<std::string>", TTypeKind::tkVariant},
      {std::variant<int, double>(2.5), "2.5", "Double", TTypeKind::tkFloat},
      {std::map<std::string, std::set<long>>{}, "(record)", "std::map<std::string, std::set<long>>",
       TTypeKind::tkRecord},
      {std::unordered_set<int>{4}, "(array)", "std::unordered_set<int>", TTypeKind::tkDynArray},
      {std::pair<int, stdvalues::TRecordInside>{}, "(record)", "std::pair<int, stdvalues::TRecordInside>",
       TTypeKind::tkRecord},
      {std::vector<std::optional<int>>{1}, "(array)", "TArray<std::optional<int>>", TTypeKind::tkDynArray},
      {std::map<int, std::array<char, 2>>{}, "(record)", "std::map<int, std::array<char, 2>>", TTypeKind::tkRecord},
      {3s, "3 s", "std::chrono::seconds", TTypeKind::tkInt64},
      {std::chrono::duration<uint16_t, std::milli>(7), "7 ms",
       "std::chrono::duration<unsigned short, std::ratio<1, 1000>>", TTypeKind::tkInteger},
      {std::chrono::duration<float, std::ratio<60>>(0.5f), "0.5 min", "std::chrono::duration<float, std::ratio<60, 1>>",
       TTypeKind::tkFloat},
      {std::chrono::weeks(2), "2 [604800]s", "std::chrono::weeks", TTypeKind::tkInt64},
      {std::chrono::duration<long, std::kilo>(1), "1 ks", "std::chrono::duration<long, std::ratio<1000, 1>>",
       TTypeKind::tkInt64},
      {std::chrono::system_clock::time_point(), DateTimeToStr(ToLocalDateTime({})),
       "std::chrono::system_clock::time_point", TTypeKind::tkFloat},
      {std::filesystem::path("a/b"), "a/b", "std::filesystem::path", TTypeKind::tkUString},
  };
  for (const StdTypeCase& c : cases) {
    // The name is printed with a failure, so the failing row can be told apart.
    EXPECT_EQ(c.Value.ToString(), c.Text) << c.Name;
    EXPECT_EQ(c.Value.TypeName(), c.Name);
    EXPECT_EQ(c.Value.Kind(), c.Kind) << c.Name;
  }
}

TEST(StdValues, OnlyAnEmptyOptionalOrVariantIsNull) {
  EXPECT_TRUE(TValue(std::optional<int>()).IsNull());
  EXPECT_TRUE(TValue(std::optional<int>()).IsEmpty());
  EXPECT_FALSE(TValue(std::optional<int>(0)).IsNull());
  // A default TValue is empty but not null; only the empty optional is null.
  EXPECT_FALSE(TValue().IsNull());
  EXPECT_TRUE(TValue(std::set<int>()).IsEmpty());  // like an empty vector
  // A map is a record, not an array, so even an empty one is not empty.
  EXPECT_FALSE(TValue(std::map<int, int>()).IsEmpty());
}

TEST(StdValues, ContainersAreCopiesReadInIterationOrder) {
  auto numbers = std::make_unique<std::map<std::string, int>>(std::map<std::string, int>{{"b", 2}, {"a", 1}});
  // The value holds its own copy: the map is destroyed before anything is read.
  const TValue value(*numbers);
  numbers.reset();
  const TMemberAccess* members = value.TypeInfo()->MemberAccess();
  ASSERT_NE(members, nullptr);
  const void* data = value.GetReferenceToRawData();
  ASSERT_EQ(members->Count(data), 2u);
  // Entries follow the map's order, so "a" is index 0 and index 1 holds 2; index 2 is past Count
  // and throws.
  EXPECT_EQ(members->Name(data, 0), "a");
  EXPECT_EQ(members->Value(data, 1).AsInteger(), 2);
  EXPECT_THROW(members->Name(data, 2), EArgumentOutOfRangeException);

  const TValue set(std::set<std::string>{"y", "x"});
  ASSERT_EQ(set.GetArrayLength(), 2u);
  // A set reads as an array in its sorted order, and its element type is the set's key type.
  EXPECT_EQ(set.GetArrayElement(0).AsString(), "x");
  EXPECT_EQ(set.TypeInfo()->ElementType(), TypeInfoOf<std::string>());
}

TEST(StdValues, ValuesReadBackAsTheirTypes) {
  using namespace std::chrono_literals;
  const std::map<int, std::string> map{{1, "one"}};
  EXPECT_EQ(TValue(map).AsType<decltype(map)>(), map);
  EXPECT_EQ(TValue(std::multiset<int>{2, 2}).AsType<std::multiset<int>>(), (std::multiset<int>{2, 2}));
  EXPECT_EQ(TValue(std::optional<int>(4)).AsType<std::optional<int>>(), 4);
  EXPECT_EQ(TValue(std::optional<int>()).AsType<std::optional<int>>(), std::nullopt);
  EXPECT_EQ((TValue(std::variant<int, std::string>("s")).AsType<std::variant<int, std::string>>()),
            (std::variant<int, std::string>("s")));
  EXPECT_EQ((TValue(std::pair<int, double>(1, 2.5)).AsType<std::pair<int, double>>()), std::make_pair(1, 2.5));
  EXPECT_EQ(TValue(1500ms).AsType<std::chrono::milliseconds>(), 1500ms);
  EXPECT_EQ(TValue(std::chrono::duration<double>(0.25)).AsType<std::chrono::duration<double>>().count(), 0.25);
  const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  EXPECT_EQ(TValue(second).AsType<std::chrono::sys_seconds>(), second);
  EXPECT_EQ(TValue(std::filesystem::path("p/q")).AsType<std::filesystem::path>(), std::filesystem::path("p/q"));
  EXPECT_EQ(TValue().AsType<std::chrono::seconds>(), 0s);  // an empty value reads as zero

  EXPECT_FALSE(TValue(5ms).IsType<std::chrono::seconds>());
  // Durations of different units are different types, and milliseconds are not converted to
  // seconds.
  EXPECT_THROW(TValue(5ms).AsType<std::chrono::seconds>(), EInvalidCast);
  EXPECT_THROW(TValue(7).AsType<std::filesystem::path>(), EInvalidCast);
  // An engaged optional also counts as its content's type.
  EXPECT_TRUE(TValue(std::optional<int>(3)).IsType<int32_t>());
}

TEST(StdValues, TypeNamesAreSpelledWithoutTheLibrarysInternals) {
  // std::string is reported under that name, also when it is nested inside other templates.
  EXPECT_EQ(CppTypeName(typeid(std::string)), "std::string");
  EXPECT_EQ(CppTypeName(typeid(std::optional<std::optional<std::string>>)),
            "std::optional<std::optional<std::string>>");
  EXPECT_EQ(CppTypeName(typeid(std::filesystem::filesystem_error)), "std::filesystem::filesystem_error");
  EXPECT_EQ(CppTypeName(typeid(std::ios_base::failure)), "std::ios_base::failure");
}

// ---- Exceptions

std::exception_ptr Thrown(auto AObject) {
  // Throws AObject by value and catches it, returning an exception_ptr that owns the thrown copy.
  try {
    throw AObject;
  } catch (...) {
    return std::current_exception();
  }
}

TEST(StdValues, AForeignExceptionIsAnOwnedExceptionOfItsText) {
  // The error is destroyed before the value is read, so the value must hold an Exception of its
  // own with the same text; it keeps the original type name but no longer is that type.
  auto error = std::make_unique<stdvalues::TAppError>("disk full");
  const TValue value = TValue::FromException(*error);
  error.reset();
  EXPECT_EQ(value.TypeName(), "stdvalues::TAppError");
  ASSERT_TRUE(value.IsType<Exception*>());
  EXPECT_EQ(value.AsType<Exception*>()->Message(), "disk full");
  EXPECT_FALSE(value.IsType<stdvalues::TAppError>());
  EXPECT_THROW(value.AsType<std::runtime_error>(), EInvalidCast);
  // ToString gives the type name followed by an address.
  EXPECT_TRUE(value.ToString().starts_with("(stdvalues::TAppError @ ")) << value.ToString();
  EXPECT_TRUE(value.NestedException().IsEmpty());
}

TEST(StdValues, TheLibrarysOwnExceptionIsReferredToAsBefore) {
  const EConvertError own("bad");
  // The library's own exception is referred to, not copied: AsObject gives back the same address.
  const TValue value = TValue::FromException(static_cast<const std::exception&>(own));
  EXPECT_EQ(value.AsObject(), &own);
  EXPECT_EQ(value.TypeName(), "EConvertError");
}

TEST(StdValues, AnExceptionPointerKeepsWhatItHoldsAlive) {
  const TValue own = TValue::FromException(Thrown(EConvertError("kept")));
  EXPECT_EQ(own.TypeName(), "EConvertError");
  EXPECT_EQ(own.AsType<Exception*>()->Message(), "kept");

  // A thrown string becomes the message, any other non-exception object gives a fixed text, and a
  // null exception_ptr gives an empty value.
  const TValue text = TValue::FromException(Thrown(std::string("plain text")));
  EXPECT_EQ(text.TypeName(), "std::string");
  EXPECT_EQ(text.AsType<Exception*>()->Message(), "plain text");
  EXPECT_EQ(TValue::FromException(Thrown(42)).AsType<Exception*>()->Message(), "(unknown exception)");
  EXPECT_TRUE(TValue::FromException(std::exception_ptr()).IsEmpty());
  EXPECT_TRUE(TValue(std::exception_ptr()).IsEmpty());
}

TEST(StdValues, NestedExceptionsAreReadOuterFirstAfterTheOriginalsAreGone) {
  TValue outer;
  try {
    try {
      throw EConvertError("innermost");
    } catch (...) {
      // The object thrown here derives from both std::runtime_error and std::nested_exception and
      // carries the EConvertError; the value keeps the caught static name and reads the inner
      // exception after both handlers have ended.
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (const std::exception& error) {
    outer = TValue(error);
  }
  EXPECT_EQ(outer.TypeName(), "std::runtime_error");
  const TValue inner = outer.NestedException();
  EXPECT_EQ(inner.TypeName(), "EConvertError");
  EXPECT_EQ(inner.AsType<Exception*>()->Message(), "innermost");
  // The innermost exception has nothing nested below it.
  EXPECT_TRUE(inner.NestedException().IsEmpty());
}

}  // namespace
}  // namespace didu
