// TJsonWriter's numbers: a float keeps its kind in JSON. A finite value never becomes an
// infinity nor a nonzero one zero, whatever the width of the type it comes in, and a zero
// keeps its sign where readers see it.
#include "utils/JsonWriter.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include <gtest/gtest.h>

namespace didu {
namespace {

template <class TFloat>
std::string WrittenFloat(TFloat AValue) {
  std::string text;
  {
    TJsonWriter writer(text);
    writer.Float(AValue);
  }
  return text;
}

TEST(JsonWriterFloat, DoublesAreTheirShortestTextAndNegativeZeroKeepsItsSign) {
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-123456.789, "-123456.789"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
      {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Text);
    EXPECT_EQ(WrittenFloat(test.Value), test.Text);
  }
}

// Where long double is wider than double (x86's 80-bit extended, binary128), its range
// reaches beyond double's at both ends; where it is the same, the same answers hold.
TEST(JsonWriterFloat, ALongDoubleIsTheNearestDoubleOfItsOwnKind) {
  constexpr long double kLargest = std::numeric_limits<long double>::max();
  constexpr long double kSmallest = std::numeric_limits<long double>::denorm_min();
  constexpr long double kDoubleMax = DBL_MAX;
  constexpr long double kDoubleTiny = std::numeric_limits<double>::denorm_min();
  constexpr bool kWider = std::numeric_limits<long double>::max_exponent > std::numeric_limits<double>::max_exponent;
  const struct {
    const char* Name;
    long double Value;
    const char* Text;
  } cases[] = {
      {"largest finite", kLargest, "1.7976931348623157e+308"},
      {"lowest finite", -kLargest, "-1.7976931348623157e+308"},
      {"beyond DBL_MAX", kWider ? kDoubleMax * 2 : kDoubleMax, "1.7976931348623157e+308"},
      {"DBL_MAX itself", kDoubleMax, "1.7976931348623157e+308"},
      {"smallest positive", kSmallest, "5e-324"},
      {"smallest negative", -kSmallest, "-5e-324"},
      {"smallest normal", std::numeric_limits<long double>::min(), "5e-324"},
      {"below half the smallest denormal", kDoubleTiny * 0.4L, "5e-324"},
      {"above half the smallest denormal", -kDoubleTiny * 0.6L, "-5e-324"},
      {"a denormal double", 1e-320L, "1e-320"},
      {"zero", 0.0L, "0"},
      {"negative zero", -0.0L, "-0.0"},
      {"an ordinary value", 0.1L, "0.1"},
      {"infinity", std::numeric_limits<long double>::infinity(), "\"Infinity\""},
      {"negative infinity", -std::numeric_limits<long double>::infinity(), "\"-Infinity\""},
      {"NaN", std::numeric_limits<long double>::quiet_NaN(), "\"NaN\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(WrittenFloat(test.Value), test.Text);
  }
}

// What a reader makes of them: the same doubles, negative zero a negative float.
TEST(JsonWriterFloat, ExtremeValuesParseBackAsTheDoublesMeant) {
  std::string text;
  {
    TJsonWriter writer(text);
    writer.BeginArray();
    writer.Float(std::numeric_limits<long double>::max());
    writer.Float(-std::numeric_limits<long double>::denorm_min());
    writer.Float(-0.0L);
    writer.Float(-0.0);
    writer.EndArray();
  }
  const nlohmann::json parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 4u) << text;
  EXPECT_EQ(parsed[0].get<double>(), DBL_MAX);
  EXPECT_EQ(parsed[1].get<double>(), -std::numeric_limits<double>::denorm_min());
  for (size_t zero : {2u, 3u}) {
    EXPECT_TRUE(parsed[zero].is_number_float()) << text;
    EXPECT_TRUE(parsed[zero].get<double>() == 0 && std::signbit(parsed[zero].get<double>())) << text;
  }
}

}  // namespace
}  // namespace didu
