// Entries of the standard library's vocabulary types and of exceptions outside the
// library's family, as the logger writes them: one line per entry, members and nested
// exceptions below their owner.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace stdentries {
// TPriority gets names through ReflectEnum below, but TUndescribed does not, so its values log as
// numbers.
enum class TPriority : uint8_t { Low, High };
enum class TUndescribed : uint8_t { First, Second };

// A class of the application's own, used to check that the logged type is the dynamic class even
// when the error is seen as std::exception.
struct TDiskFull : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace stdentries

DIDU_REFLECT(StdValueEntriesTypes) { didu::ReflectEnum<stdentries::TPriority>("TPriority", {"Low", "High"}); }

namespace didu {
namespace {

using stdentries::TDiskFull;
using stdentries::TPriority;
using stdentries::TUndescribed;

class StdValueEntriesTest : public test_support::LoggerTest {
 protected:
  // "ID name=value type", indented two blanks a level, for every entry so far.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : FEntries) {
      // An entry without a name gives an empty name, so a root line reads like "0 =[Value: 5]
      // [Type: Integer]".
      const std::string name = entry.ValueNames.empty() ? std::string() : entry.ValueNames.front();
      lines.push_back(std::string(2 * entry.Indent, ' ') + entry.ID + " " + name + "=" + entry.ValueOutput + " " +
                      entry.TypeOutput);
    }
    return lines;
  }

  std::vector<std::string> LinesOf(const TValue& AValue) {
    FEntries.clear();
    // Resetting the root ID makes every value's lines start at ID 0, whatever was logged before.
    FLogger.SetRootID(0);
    FLogger.Debug(AValue);
    return Lines();
  }
};

TEST_F(StdValueEntriesTest, EachVocabularyTypeLogsAsACppDeveloperReadsIt) {
  using namespace std::chrono_literals;
  struct TCase {
    TValue Value;
    std::vector<std::string> Lines;
  };
  // An optional or variant logs the value it holds with that value's type, or (empty) with its own
  // type. Maps, pairs and tuples become records whose members are named by key, by first and
  // second, or by position. Sets and vectors become arrays, and durations add their unit.
  const TCase cases[] = {
      {std::optional<int>(5), {"0 =[Value: 5] [Type: Integer]"}},
      {std::optional<int>(), {"0 =[Value: (empty)] [Type: std::optional<int>]"}},
      {std::variant<int, std::string>("text"), {"0 =[Value: text] [Type: string]"}},
      {std::variant<std::monostate, int>(), {"0 =[Value: (empty)] [Type: std::variant<std::monostate, int>]"}},
      {std::map<std::string, int>{{"b", 2}, {"a", 1}},
       {"0 =[Value: (record)] [Type: std::map<std::string, int>]", "  0.0 a=[Value: 1] [Type: Integer]",
        "  0.1 b=[Value: 2] [Type: Integer]"}},
      {std::unordered_map<int, std::vector<std::string>>{{7, {"x"}}},
       {"0 =[Value: (record)] [Type: std::unordered_map<int, std::vector<std::string>>]",
        "  0.0 7=[Value: (array)] [Type: TArray<string>]", "    0.0.0 =[Value: x] [Type: string]"}},
      {std::set<TPriority>{TPriority::High, TPriority::Low},
       {"0 =[Value: (array)] [Type: std::set<stdentries::TPriority>]", "  0.0 =[Value: Low] [Type: TPriority]",
        "  0.1 =[Value: High] [Type: TPriority]"}},
      {std::vector<std::map<std::string, double>>{{{"pi", 3.5}}},
       {"0 =[Value: (array)] [Type: TArray<std::map<std::string, double>>]",
        "  0.0 =[Value: (record)] [Type: std::map<std::string, double>]", "    0.0.0 pi=[Value: 3.5] [Type: Double]"}},
      {std::pair<std::string, int>("id", 3),
       {"0 =[Value: (record)] [Type: std::pair<std::string, int>]", "  0.0 first=[Value: id] [Type: string]",
        "  0.1 second=[Value: 3] [Type: Integer]"}},
      {std::tuple<int, bool, std::optional<double>>(1, true, std::nullopt),
       {"0 =[Value: (record)] [Type: std::tuple<int, bool, std::optional<double>>]",
        "  0.0 0=[Value: 1] [Type: Integer]", "  0.1 1=[Value: True] [Type: Boolean]",
        "  0.2 2=[Value: (empty)] [Type: std::optional<double>]"}},
      {250ms, {"0 =[Value: 250 ms] [Type: std::chrono::milliseconds]"}},
      {std::chrono::duration<double>(1.5), {"0 =[Value: 1.5 s] [Type: std::chrono::duration<double>]"}},
      {std::chrono::microseconds(-3), {"0 =[Value: -3 \u00B5s] [Type: std::chrono::microseconds]"}},
      {std::chrono::duration<int, std::ratio<1, 3>>(2),
       {"0 =[Value: 2 [1/3]s] [Type: std::chrono::duration<int, std::ratio<1, 3>>]"}},
      {std::filesystem::path("/var/log/app.log"), {"0 =[Value: /var/log/app.log] [Type: std::filesystem::path]"}},
      {TPriority::High, {"0 =[Value: High] [Type: TPriority]"}},
      {TUndescribed::Second, {"0 =[Value: 1] [Type: TUndescribed]"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(LinesOf(c.Value), c.Lines);
}

TEST_F(StdValueEntriesTest, ATimePointLogsAsTheLocalDateTimeItIs) {
  // A fixed local time is converted to a seconds time point, so it must come back as the same text
  // that DateTimeToStr gives for the moment.
  const TDateTime moment = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
  const auto lines = LinesOf(std::chrono::time_point_cast<std::chrono::seconds>(FromLocalDateTime(moment)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0 =[Value: " + DateTimeToStr(moment) + "] [Type: std::chrono::sys_time<std::chrono::seconds>]");
}

TEST_F(StdValueEntriesTest, AStandardExceptionIsOneEntryOfItsTextAndDynamicClass) {
  const TDiskFull error("disk full");
  const std::exception& seenAsBase = error;
  // Even through a std::exception reference, the type names the derived TDiskFull.
  EXPECT_EQ(LinesOf(seenAsBase), std::vector<std::string>{"0 =[Value: disk full] [Type: stdentries::TDiskFull]"});
  EXPECT_EQ(LinesOf(std::out_of_range("index 9")),
            std::vector<std::string>{"0 =[Value: index 9] [Type: std::out_of_range]"});
}

// Throws "outer" with "middle" nested in it, "middle" with AInnermost nested.
template <class TInnermost>
std::exception_ptr TwoLevelsAbove(const TInnermost& AInnermost) {
  // The innermost throw is caught and wrapped in a logic_error by throw_with_nested, and that in
  // turn is wrapped in a runtime_error. The outermost catch captures the result as an
  // exception_ptr.
  try {
    try {
      try {
        throw AInnermost;
      } catch (...) {
        std::throw_with_nested(std::logic_error("middle"));
      }
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    return std::current_exception();
  }
  // Reached on no path, since the outermost catch always returns.
  return nullptr;
}

TEST_F(StdValueEntriesTest, NestedExceptionsFollowTheirOwnerOneLevelDeeperEach) {
  FLogger.SetRootID(0);
  FLogger.Exception(TwoLevelsAbove(EConvertError("bad number")));
  // The innermost thrown object need not be an exception class: a thrown std::string still gets an
  // entry with its text.
  FLogger.Exception(TwoLevelsAbove(std::string("a thrown string")));
  const std::vector<std::string> expected = {
      "0 =[Value: outer] [Type: std::runtime_error]",         "  0.0 =[Value: middle] [Type: std::logic_error]",
      "    0.0.0 =[Value: bad number] [Type: EConvertError]", "1 =[Value: outer] [Type: std::runtime_error]",
      "  1.0 =[Value: middle] [Type: std::logic_error]",      "    1.0.0 =[Value: a thrown string] [Type: std::string]",
  };
  EXPECT_EQ(Lines(), expected);
  // The nested walk undoes every indent it added.
  EXPECT_EQ(FLogger.IndentDepth(), 0);
}

// The library's own exception keeps its entry as before; what it nests is added below.
TEST_F(StdValueEntriesTest, TheLibrarysOwnExceptionLogsWhatItNests) {
  try {
    try {
      throw std::invalid_argument("not a number");
    } catch (...) {
      // throw_with_nested throws a class derived from both EConvertError and
      // std::nested_exception, which is why the catch below as didu::Exception takes it.
      std::throw_with_nested(EConvertError("bad setting"));
    }
  } catch (const didu::Exception& error) {
    FLogger.SetRootID(0);
    FLogger.Exception(error);
  }
  ASSERT_EQ(FEntries.size(), 2u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: bad setting]");
  EXPECT_EQ(FEntries[0].TypeOutput, "[Type: EConvertError]");  // not the wrapper throw_with_nested makes
  EXPECT_EQ(FEntries[1].ValueOutput, "[Value: not a number]");
  EXPECT_EQ(FEntries[1].TypeOutput, "[Type: std::invalid_argument]");
  // The nested exception is logged as a child: one indent deeper, with ID 0.0 under root 0.
  EXPECT_EQ(FEntries[1].Indent, FEntries[0].Indent + 1);
  EXPECT_EQ(FEntries[1].ID, "0.0");
}

TEST_F(StdValueEntriesTest, ACapturedForeignExceptionIsTypedByItsClass) {
  // With exception handling on, DoApplicationException logs the caught error at the Exception
  // level and puts the error nested in it below.
  FLogger.SetExceptionHandling(true);
  try {
    try {
      throw std::out_of_range("row 12");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("import failed"));
    }
  } catch (const std::exception& error) {
    FLogger.DoApplicationException(nullptr, error);
  }
  ASSERT_EQ(FEntries.size(), 2u);
  EXPECT_EQ(FEntries[0].LogLevel, TQLXLoggerLogLevel::Exception);
  EXPECT_EQ(FEntries[0].TypeOutput, "[Type: std::runtime_error]");
  EXPECT_EQ(FEntries[1].ValueOutput, "[Value: row 12]");
  // The nested error is typed by its own class, not by the runtime_error that carried it.
  EXPECT_EQ(FEntries[1].TypeOutput, "[Type: std::out_of_range]");
}

}  // namespace
}  // namespace didu
