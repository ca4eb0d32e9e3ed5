/*
 * Tests RenderOutputFormat, which renders a format language. Literal text is copied, each {...}
 * tag takes the next value in order, and the tag text picks a rule: formatting-routine pattern,
 * string, Boolean, array, digit dump, stream text, picture, byte size, date-time, or a custom tag
 * passed to the host. Most cases go through Render with a neutral host and compare whole output
 * texts. Picture and custom-tag cases use a recording host whose public fields steer what it
 * answers. Expected texts that hold a decimal point pass through Local so they match the current
 * FormatSettings.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/FormatSettings.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/tags/FormatLanguage.h>

namespace didu {
namespace {

enum class TFormatTestColour : uint8_t { fcRed, fcGreen };
class TFormatTestShape : public TPersistent {};
class TFormatTestPicture : public TObject {};

// Only the enumeration and the shape class are reflected, so the string rule can print "fcGreen"
// and "TFormatTestShape". TFormatTestPicture matters only to TRecordingHost::IsPicture.
DIDU_REFLECT(FormatLanguageTestTypes) {
  ReflectEnum<TFormatTestColour>("TFormatTestColour", {"fcRed", "fcGreen"});
  ReflectClass<TFormatTestShape, TPersistent>("TFormatTestShape");
}

// Writes the bytes, then moves to APosition so a test can start mid-stream; StreamOf(bytes, 1)
// makes {%hex} dump only "02FF". Callers pass .get() inside the render call, so the stream lives
// until that full expression ends.
std::unique_ptr<TMemoryStream> StreamOf(std::string_view ABytes, int64_t APosition = 0) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  stream->SetPosition(APosition);
  return stream;
}

// A host with pictures: objects of TFormatTestPicture are pictures whose bytes are
// PictureBytes; every other value's picture text is PictureText. Custom tags are recorded
// and answered with CustomResult.
class TRecordingHost final : public TFormatHost {
 public:
  // One record per FormatCustomTag call: the value's text and the tag text the renderer handed
  // over.
  struct TCustomCall {
    std::string ValueText;
    std::string Format;
  };

  // Only a non-null TFormatTestPicture pointer counts as a picture; a null one falls to the other
  // rules.
  bool IsPicture(const TValue& AValue) override {
    return AValue.IsType<TFormatTestPicture*>() && AValue.AsType<TFormatTestPicture*>() != nullptr;
  }
  // With PictureHasStream false, tests see how the stream-based rules behave when the host has no
  // bytes.
  std::unique_ptr<TStream> GetPictureAsStream(const TValue&) override {
    if (!PictureHasStream) return nullptr;
    return StreamOf(PictureBytes);
  }
  std::string GetPictureAsString(const TValue&) override { return PictureText; }
  // The expectation checks that the renderer hands each custom tag an empty result string.
  void FormatCustomTag(const TValue& AValue, std::string_view AFormat, std::string& AResult) override {
    EXPECT_TRUE(AResult.empty());
    CustomCalls.push_back({AValue.ToString(), std::string(AFormat)});
    AResult = CustomResult;
  }

  // Tests change PictureHasStream and CustomResult between renders to steer later answers.
  std::string PictureBytes = std::string("\x01\x02\xFF", 3);
  bool PictureHasStream = true;
  std::string PictureText = "XYZ";
  std::string CustomResult;
  std::vector<TCustomCall> CustomCalls;
};

// The core logger's host: no pictures, custom tags render nothing.
class TNeutralHost final : public TFormatHost {
 public:
  bool IsPicture(const TValue&) override { return false; }
  std::unique_ptr<TStream> GetPictureAsStream(const TValue&) override { return nullptr; }
  std::string GetPictureAsString(const TValue&) override { return {}; }
  void FormatCustomTag(const TValue&, std::string_view, std::string&) override {}
};

// A fresh neutral host per call, so no state carries between renders.
std::string Render(std::string_view AFormat, const std::vector<TValue>& AValues = {}) {
  TNeutralHost host;
  return RenderOutputFormat(AFormat, AValues, host);
}

// Expected texts are written with "." as the decimal separator.
std::string Local(std::string AText) {
  // Only the first '.' is replaced, which is enough because every expected text holds at most one
  // point; "1.50 KB" becomes "1,50 KB" under a comma separator.
  const std::string& separator = FormatSettings().DecimalSeparator;
  const size_t point = AText.find('.');
  if (point != std::string::npos) AText.replace(point, 1, separator);
  return AText;
}

struct TRenderCase {
  std::string Format;
  std::vector<TValue> Values;
  std::string Expected;
};

// The format is streamed into the failure message so a failing row names its case.
void ExpectRenders(const std::vector<TRenderCase>& ACases) {
  for (const TRenderCase& item : ACases) EXPECT_EQ(Render(item.Format, item.Values), item.Expected) << item.Format;
}

TEST(FormatLanguage, ScanningKeepsLiteralTextAndTakesOneValuePerTag) {
  // "{{%s}}" gives "{a}": the first brace is literal and the tag is "{%s}". An unclosed tag stays
  // literal, extra values are ignored, a missing value reads as zero ("3 of 0"), and a value the
  // rule cannot take renders empty ("5/").
  ExpectRenders({
      {"no tags at all }", {1}, "no tags at all }"},
      {"{}", {}, "{}"},
      {"{}{%d}", {5}, "{}5"},
      {"{{%s}}", {"a"}, "{a}"},
      {"{{{%d}", {7}, "{{7"},
      {"a}b{%d}", {1}, "a}b1"},
      {"x{%d", {1}, "x{%d"},
      {"{a{b}c}", {5}, "c}"},  // the tag text a{b is the Boolean rule
      {"{a{b}c}", {true}, "Truec}"},
      {"[{%s}]", {uint32_t{4242}}, "[4242]"},
      {"[{%d} ms]", {int64_t{12}}, "[12 ms]"},
      {"[Value: {%s}]", {"abc"}, "[Value: abc]"},
      {"{%d}/{%d}", {5, "x"}, "5/"},
      {"{%d} of {%d}", {3, 7, 9}, "3 of 7"},
      {"{%d} of {%d}", {3}, "3 of 0"},
      {"{%color}{%d}", {1, 2}, "2"},  // an unhandled custom tag still takes its value
  });
}

TEST(FormatLanguage, FirstMatchingRowWinsForLiteralLettersToo) {
  // Rows are tried in table order against the tag text, so a literal letter can pick a rule.
  // "Total: %d" contains "A" and becomes an array tag, and "%bt st" meets "ST" before "BT".
  ExpectRenders({
      {"{Total: %d}", {5}, ""},  // contains "A": the array rule
      {"{Total: %d}", {std::vector<int>{1}}, "[1]"},
      {"{%x}", {255}, "FF"},
      {"{%u}", {-1}, "4294967295"},
      {"{%dt}", {5}, DateToStr(TDateTime(5.0))},
      {"{%bt st}", {5}, ""},  // "ST" comes before "BT"
  });
}

TEST(FormatLanguage, FormattingRoutineRowsTakeTheTagTextAsPattern) {
  // The whole tag text is the pattern, with width, precision and 64-bit ints. A uint32_t
  // 4294967295 under %d prints -1, a double under %d renders empty, and an int under %.2f prints
  // "3.00".
  ExpectRenders({
      {"{%5d}", {42}, "   42"},
      {"{%-5d|}", {42}, "42   |"},
      {"{%.3d}", {42}, "042"},
      {"{%x}", {-1}, "FFFFFFFF"},
      {"{%d}", {int64_t{4294967297}}, "4294967297"},
      {"{%d}", {int64_t{-2147483649}}, "-2147483649"},
      {"{%x}", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"{%u}", {uint64_t{18446744073709551615u}}, "18446744073709551615"},
      {"{%d}", {uint32_t{4294967295}}, "-1"},
      {"{%d}", {1.5}, ""},
      {"{%D}", {int8_t{-3}}, "-3"},
      {"{%.2f}", {1.5}, Local("1.50")},
      {"{%.2f}", {3}, Local("3.00")},
      {"{%.2f}", {"1.5"}, ""},
      {"{%p}", {reinterpret_cast<const void*>(uintptr_t{0x1234})}, "00001234"},
      {"{%p}", {7}, ""},
      {"{%U}", {uint32_t{7}}, "7"},
      {"{%.2s}", {"abcdef"}, "ab"},
      {"{%S}", {"abc"}, "abc"},
      {"{%s%%}", {50}, "50%"},
  });
}

// Bare "%s", "%d" and "%u" tags skip the general formatting routine; a zero width sends
// the same tag through it.
TEST(FormatLanguage, BareDirectivesRenderAsTheFormattingRoutineDoes) {
  // Ten values times three letters gives thirty comparisons, each between the bare tag and its
  // zero-width twin.
  TFormatTestShape shape;
  const std::vector<TValue> values{
      "text", "", -7, int64_t{-4294967297}, uint32_t{4294967295}, 'c', TFormatTestColour::fcRed, &shape, 2.5, TValue()};
  for (const TValue& value : values) {
    for (const char* letter : {"s", "d", "u"}) {
      const std::vector<TValue> single{value};
      EXPECT_EQ(Render(std::string("{%") + letter + "}", single), Render(std::string("{%0") + letter + "}", single))
          << letter << " " << value.ToString();
    }
  }
}

TEST(FormatLanguage, StringRuleNamesEnumerationsAndClasses) {
  TFormatTestShape shape;
  // Enumerations print their reflected name, and class pointers print the class name even when
  // null. A width shorter than the text ("%4s" on "True") does not cut it.
  ExpectRenders({
      {"{%s}", {true}, "True"},
      {"{%s}", {TFormatTestColour::fcGreen}, "fcGreen"},
      {"{%s}", {&shape}, "TFormatTestShape"},
      {"{%s}", {static_cast<TFormatTestShape*>(nullptr)}, "TFormatTestShape"},
      {"{%s}", {2.5}, Local("2.5")},
      {"{%s}", {'c'}, "c"},
      {"{%s}", {}, "(empty)"},
      {"<{%4s}>", {true}, "<True>"},
      {"<{%6s}>", {"ab"}, "<    ab>"},
  });
}

TEST(FormatLanguage, MissingValuesReadAsZero) {
  // Every rule's reading of a missing value. The picture forms still emit their begin and end
  // markers around empty content.
  ExpectRenders({
      {"{%d}", {}, "0"},
      {"{%u}", {}, "0"},
      {"{%x}", {}, "0"},
      {"{%.2f}", {}, Local("0.00")},
      {"{%p}", {}, "00000000"},
      {"{%b}", {}, "False"},
      {"{%bt}", {}, "0 Bytes"},
      {"{%dt}", {}, DateToStr(TDateTime(0.0))},
      {"{%a}", {}, ""},
      {"{%hex}", {}, ""},
      {"{%pichex}", {}, "#BEGINPIC##ENDPIC#"},
      {"{%st}", {}, ""},
      {"{%pic}", {}, "#BEGINPIC##ENDPIC#"},
  });
}

TEST(FormatLanguage, DigitDumpOfOrdinals) {
  // The quoted count sets the digit count: 10 gives "0A" by default, "000A" with 4 and "A" with 1.
  // 5 and 261 both dump as "00000101", so only the low eight bits show by default.
  ExpectRenders({
      {"{%hex}", {10}, "0A"},
      {R"({%hex"4"})", {10}, "000A"},
      {R"({%hex"1"})", {10}, "A"},
      {"{%hex}", {-1}, "FFFFFFFFFFFFFFFF"},
      {"{%hex}", {uint64_t{0xFFFFFFFFFFFFFFFF}}, "FFFFFFFFFFFFFFFF"},
      {"{%bin}", {5}, "00000101"},
      {"{%bin}", {261}, "00000101"},
      {R"({%bin"4"})", {5}, "0101"},
      {"{%hex}", {"text"}, ""},
      {"{%pichex}", {"text"}, "#BEGINPIC##ENDPIC#"},
  });
  // A count of 99999999 yields 4096 characters.
  EXPECT_EQ(Render(R"({%hex"99999999"})", {1}).size(), 4096u);  // clamped like every format width
}

TEST(FormatLanguage, DigitDumpOfStreams) {
  const std::string bytes("\x01\x02\xFF", 3);
  // Streams dump each byte; with a count of 1, the bytes 01 02 FF give "12FF". A null stream and
  // an empty stream both render empty.
  EXPECT_EQ(Render("{%hex}", {StreamOf(bytes).get()}), "0102FF");
  EXPECT_EQ(Render("{%pichex}", {StreamOf(bytes).get()}), "#BEGINPIC#0102FF#ENDPIC#");
  EXPECT_EQ(Render(R"({%hex"1"})", {StreamOf(bytes).get()}), "12FF");
  EXPECT_EQ(Render("{%bin}", {StreamOf(bytes).get()}), "000000010000001011111111");
  EXPECT_EQ(Render("{%hex}", {StreamOf("").get()}), "");
  // Read from the current position: only the bytes still there are dumped.
  EXPECT_EQ(Render("{%hex}", {StreamOf(bytes, 1).get()}), "02FF");
  EXPECT_EQ(Render("{%hex}", {static_cast<TStream*>(nullptr)}), "");
}

TEST(FormatLanguage, DigitCountThatIsNoIntegerRaisesWhateverTheValue) {
  // Runs once with a value and once with none. A count that is not an integer raises EConvertError
  // either way, so the count is parsed before the value is looked at.
  for (const std::vector<TValue>& values : {std::vector<TValue>{5}, std::vector<TValue>{}}) {
    try {
      Render(R"(ok {%hex"x"})", values);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
  }
}

TEST(FormatLanguage, StreamTextReadsSizeBytesAsEightBitText) {
  // Bytes become 8-bit characters, so 0xE9 comes out as U+00E9 in UTF-8. Reading "abcd" from
  // position 1 raises EReadError, since the rule asks for Size bytes and only three remain.
  EXPECT_EQ(Render("{%st}", {StreamOf("abc\xE9").get()}), "abc\u00E9");
  EXPECT_EQ(Render("{%pic}", {StreamOf("ab").get()}), "#BEGINPIC#ab#ENDPIC#");
  EXPECT_EQ(Render("{%st}", {StreamOf("").get()}), "");
  EXPECT_EQ(Render("{%pic}", {5}), "#BEGINPIC##ENDPIC#");
  EXPECT_EQ(Render("{%st}", {5}), "");
  try {
    Render("{%st}", {StreamOf("abcd", 1).get()});
    ADD_FAILURE() << "no error";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
}

TEST(FormatLanguage, PictureOperationsComeFromTheHost) {
  // Pictures get their bytes from the host's stream: {%st} turns 01 02 FF into 8-bit text. A
  // non-picture under {%pic} takes GetPictureAsString ("XYZ"), but under {%st} it stays empty.
  TRecordingHost host;
  TFormatTestPicture picture;
  const std::vector<TValue> pictureValue{&picture};
  EXPECT_EQ(RenderOutputFormat("{%pichex}", pictureValue, host), "#BEGINPIC#0102FF#ENDPIC#");
  EXPECT_EQ(RenderOutputFormat("{%hex}", pictureValue, host), "0102FF");
  EXPECT_EQ(RenderOutputFormat("{%st}", pictureValue, host), "\u0001\u0002\u00FF");
  EXPECT_EQ(RenderOutputFormat("{%pic}", std::vector<TValue>{5}, host), "#BEGINPIC#XYZ#ENDPIC#");
  EXPECT_EQ(RenderOutputFormat("{%st}", std::vector<TValue>{5}, host), "");

  // Without a stream, a picture's hex is empty and {%pic} shows empty markers; the "XYZ" text is
  // not used for a real picture.
  host.PictureHasStream = false;
  EXPECT_EQ(RenderOutputFormat("{%hex}", pictureValue, host), "");
  EXPECT_EQ(RenderOutputFormat("{%pic}", pictureValue, host), "#BEGINPIC##ENDPIC#");
}

TEST(FormatLanguage, ByteSizeScalesOrForcesUnits) {
  // Below 1024 the count prints as whole Bytes; each factor of 1024 moves up a unit with two
  // decimals, so 12345678 / 1048576 gives 11.77 MB. A quoted unit is matched without regard to
  // case and forces that unit; "#" adds a number pattern; an unknown unit falls back to Bytes;
  // negatives render empty. 2^63 / 1024^4 gives 8388608 TB.
  ExpectRenders({
      {"{%bt}", {512}, "512 Bytes"},
      {"{%bt}", {1023}, "1023 Bytes"},
      {"{%bt}", {1024}, Local("1.00 KB")},
      {"{%bt}", {1536}, Local("1.50 KB")},
      {"[Memory usage: {%bt}]", {uint32_t{12345678}}, Local("[Memory usage: 11.77 MB]")},
      {R"({%bt"GB"})", {1073741824}, Local("1.00 GB")},
      {R"({%bt"mb"})", {1048576}, Local("1.00 MB")},
      {R"({%bt"KB#0.0"})", {1536}, Local("1.5 KB")},
      {R"({%bt"KB#0.0#ignored"})", {1536}, Local("1.5 KB")},
      {R"({%bt"XB"})", {5000}, "5000 Bytes"},
      {"{%bt}", {-5}, ""},
      {"{%bt}", {-1}, ""},
      {"{%bt}", {uint64_t{1} << 63}, Local("8388608.00 TB")},  // scaling stops at the largest unit
      {"{%bt}", {1.5}, ""},
  });
  // FormatSize called directly accepts fractions and negatives that the tag rule rejects.
  EXPECT_EQ(FormatSize(0.5L, "", ""), Local("0.5 Bytes"));
  EXPECT_EQ(FormatSize(-0.5L, "", ""), Local("-0.5 Bytes"));
  EXPECT_EQ(FormatSize(1099511627776.0L, "tb", "0"), "1 TB");
}

TEST(FormatLanguage, DateTimeUsesThePatternOrTheDefaultText) {
  // A pattern formats the moment; without one, a date with no time part gets DateToStr and a full
  // moment DateTimeToStr. A string renders empty.
  const TDateTime moment = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
  ExpectRenders({
      {R"({%dt"yyyy-mm-dd hh:nn:ss.zzz"})", {moment}, "2024-01-02 03:04:05.006"},
      {"{%dt}", {moment}, DateTimeToStr(moment)},
      {"{%dt}", {EncodeDate(2024, 1, 2)}, DateToStr(EncodeDate(2024, 1, 2))},
      {"{%dt}", {"2024"}, ""},
  });
}

TEST(FormatLanguage, BooleanFormChosenByTheTextBeforeB) {
  // The text before "b" picks the form: "0" and "256" give numeric -1 and 0, while "1", "y" and
  // none give names. An int renders empty.
  ExpectRenders({
      {"{%b}", {true}, "True"},
      {"{%1b}", {true}, "True"},
      {"{%0b}", {false}, "0"},
      {"{%0b}", {true}, "-1"},
      {"{%256b}", {true}, "-1"},
      {"{%yb}", {true}, "True"},
      {"{b}", {false}, "False"},
      {"{%b}", {1}, ""},
  });
}

TEST(FormatLanguage, ArrayJoinsElementTexts) {
  // Elements are joined with commas inside brackets, with no spaces; a non-array renders empty.
  ExpectRenders({
      {"{%a}", {std::vector<int>{1, 2, 3}}, "[1,2,3]"},
      {"{%a}", {std::vector<std::string>{}}, "[]"},
      {"{%a}", {std::array<bool, 2>{true, false}}, "[True,False]"},
      {"{%a}", {5}, ""},
  });
}

TEST(FormatLanguage, CustomTagsGoToTheHost) {
  TRecordingHost host;
  host.CustomResult = "red";
  // The host receives the tag text without braces. The second tag has no value left, so it
  // receives an empty value, whose text is "(empty)".
  EXPECT_EQ(RenderOutputFormat("<{%color}|{%hr}>", std::vector<TValue>{"v1"}, host), "<red|red>");
  ASSERT_EQ(host.CustomCalls.size(), 2u);
  EXPECT_EQ(host.CustomCalls[0].Format, "%color");
  EXPECT_EQ(host.CustomCalls[0].ValueText, "v1");
  EXPECT_EQ(host.CustomCalls[1].Format, "%hr");
  EXPECT_EQ(host.CustomCalls[1].ValueText, "(empty)");
}

TEST(FormatLanguage, FormattingErrorsLeaveTheRender) {
  for (const char* format : {"{%d %d}", "{%zd}", "{%dd %s}"}) {
    // Errors from the formatting routine leave the render: two directives in one tag, an unknown
    // directive, or a directive followed by more text.
    EXPECT_THROW(Render(format, {1}), EConvertError) << format;
  }
}

// A custom tag that renders many other formats while its own render is under way evicts
// the cached form of the outer format; the outer render must carry on unharmed.
class TNestingHost final : public TFormatHost {
 public:
  bool IsPicture(const TValue&) override { return false; }
  std::unique_ptr<TStream> GetPictureAsStream(const TValue&) override { return nullptr; }
  std::string GetPictureAsString(const TValue&) override { return {}; }
  void FormatCustomTag(const TValue& AValue, std::string_view, std::string& AResult) override {
    // Six hundred distinct formats are rendered to push the outer format's cached form out while
    // the outer render is still running.
    for (int index = 0; index < 600; ++index)
      RenderOutputFormat("#" + std::to_string(index) + "{%d}", std::vector<TValue>{index}, *this);
    AResult = RenderOutputFormat("({%d})", std::vector<TValue>{AValue}, *this);
  }
};

TEST(FormatLanguage, NestedRendersDoNotDisturbTheOuterOne) {
  TNestingHost host;
  const std::vector<TValue> values{1, 2, 3};
  // The second identical render checks that the cached form is rebuilt correctly after the nested
  // renders evicted it.
  EXPECT_EQ(RenderOutputFormat("a{%c}b{%c}c{%d}", values, host), "a(1)b(2)c3");
  EXPECT_EQ(RenderOutputFormat("a{%c}b{%c}c{%d}", values, host), "a(1)b(2)c3");
}

TEST(FormatLanguage, LargeFormatsRenderCompletely) {
  const std::string braces(100000, '{');
  // With no closing brace everything stays literal; adding "%d}" makes only the last brace open a
  // tag.
  EXPECT_EQ(Render(braces, {1}), braces);
  EXPECT_EQ(Render(braces + "%d}", {1}), std::string(99999, '{') + "1");

  std::string tags;
  for (int index = 0; index < 100000; ++index) tags += "{%d}";
  // Each of the 100000 tags finds no value and prints "0".
  EXPECT_EQ(Render(tags, {}), std::string(100000, '0'));
}

TEST(FormatLanguage, RendersAreRepeatable) {
  std::string format = "[{%s}]";
  EXPECT_EQ(Render(format, {"a"}), "[a]");
  EXPECT_EQ(Render(format, {"b"}), "[b]");
  // Changing the same string's text must change the output; a render may not reuse the form parsed
  // from the earlier text.
  format[3] = 'd';
  EXPECT_EQ(Render(format, {4}), "[4]");
}

}  // namespace
}  // namespace didu
