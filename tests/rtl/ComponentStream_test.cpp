/*
 * Tests the binary component stream. TComponentWriter records a component as a header followed by
 * pairs of property name and tagged value, and ReadComponent reads such a record back into an
 * existing component. The test types supply a nested font object, an enum, a set, declared
 * defaults, a read-only property, a public property and a double that the stream cannot write.
 * Writer tests compare bytes built with TRecordBytes. Reader tests check round trips, the message
 * and stream position after each bad property, and that cut-short or random bytes raise only
 * EReadError.
 */
#include "rtl/ComponentStream.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>

#include "support/RecordBytes.h"

namespace didu {
namespace {

enum class TShade : uint8_t { shRed, shGreen, shBlue };
using TShades = TSet<TShade>;

class TStreamTestFont : public TPersistent {
 public:
  // Returns the font itself, giving a published object property that points back into the object
  // being written; the writer must skip it rather than recurse.
  TStreamTestFont* Itself() const { return const_cast<TStreamTestFont*>(this); }
  int32_t Size = 8;
  std::string Face;
};

class TStreamTestComponent : public TComponent {
 public:
  using TComponent::TComponent;
  // Object-valued and read-only: the font's properties are written with a "Font." prefix and read
  // back into the existing font.
  TStreamTestFont* Font() const { return FFont.get(); }
  // Read-only with no setter, so the writer leaves it out and the reader refuses it.
  int32_t Serial() const { return 7; }

  std::string Caption;
  int32_t Count = 0;
  int8_t Small = 0;
  int64_t Big = 0;
  bool Enabled = true;
  bool Visible = false;
  TShade Shade = TShade::shRed;
  TShades Shades;
  // Reflected as Public, not Published, so it is neither written nor accepted by the reader.
  double Ratio = 0;

 private:
  std::unique_ptr<TStreamTestFont> FFont = std::make_unique<TStreamTestFont>();
};

// A component with a property the stream has no value form for.
class TStreamTestRatio : public TComponent {
 public:
  // A published double: the writer has no form for Double and raises EWriteError.
  double Ratio = 0.5;
};

DIDU_REFLECT(ComponentStreamTestTypes) {
  ReflectEnum<TShade>("TShade", {"shRed", "shGreen", "shBlue"});
  ReflectSet<TShades>("TShades");
  // Default(8) means a font of size 8 writes no Size entry.
  ReflectClass<TStreamTestFont, TPersistent>("TStreamTestFont")
      .Published("Size", &TStreamTestFont::Size)
      .Default(8)
      .Published("Face", &TStreamTestFont::Face)
      .Published("Itself", &TStreamTestFont::Itself);
  using T = TStreamTestComponent;
  // Visible has Default(false), so false is left out. Enabled declares no default and is written
  // when true, as tag 9 with no payload.
  ReflectClass<T, TComponent>("TStreamTestComponent")
      .Published("Caption", &T::Caption)
      .Published("Count", &T::Count)
      .Published("Small", &T::Small)
      .Published("Big", &T::Big)
      .Published("Enabled", &T::Enabled)
      .Published("Visible", &T::Visible)
      .Default(false)
      .Published("Shade", &T::Shade)
      .Published("Shades", &T::Shades)
      .Published("Font", &T::Font)
      .Published("Serial", &T::Serial)
      .Public("Ratio", &T::Ratio);
  ReflectClass<TStreamTestRatio, TComponent>("TStreamTestRatio").Published("Ratio", &TStreamTestRatio::Ratio);
}

using TBytes = test_support::TRecordBytes;

std::string Record(const TComponent& AComponent) {
  TComponentWriter writer;
  writer.WriteComponent(AComponent);
  return writer.Bytes();
}

// Rewinds to 0 after writing so that reading starts at the record's first byte.
TMemoryStream StreamOf(std::string_view ABytes) {
  TMemoryStream stream;
  stream.WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  stream.SetPosition(0);
  return stream;
}

// Returns the EReadError message, or "no error"; an exception of any other type escapes and fails
// the test.
std::string ReadError(std::string_view ABytes, TStreamTestComponent& AComponent) {
  TMemoryStream stream = StreamOf(ABytes);
  try {
    ReadComponent(stream, AComponent);
  } catch (const EReadError& error) {
    return error.Message();
  }
  return "no error";
}

// ---- Writing

TEST(ComponentWriterTest, ARecordHoldsTheStoredPublishedPropertiesInDeclarationOrder) {
  TStreamTestComponent component;
  component.SetName("Main");
  component.Caption = "Hi";
  component.Count = 300;
  component.Small = -5;
  component.Shade = TShade::shBlue;
  component.Shades = TShades{TShade::shRed, TShade::shBlue};
  component.Font()->Size = 12;
  // Count 300 is 0x012C, so it takes tag 3 and then 2C 01 in little-endian order. Small -5 fits
  // tag 2 as FB. Big is written although it is 0, because only a declared Default leaves a value
  // out. Shade is tag 7 with its identifier, and Shades is tag 11 with identifiers ended by 0. Of
  // the two final zeros, the first ends the properties and the second the list of child
  // components.
  const std::string expected = TBytes()
                                   .Header("TStreamTestComponent", "Main")
                                   .Short("Caption")
                                   .Byte(6)
                                   .Short("Hi")
                                   .Short("Count")
                                   .Byte(3)
                                   .Byte(0x2C)
                                   .Byte(0x01)
                                   .Short("Small")
                                   .Byte(2)
                                   .Byte(0xFB)
                                   .Short("Big")
                                   .Byte(2)
                                   .Byte(0)
                                   .Short("Enabled")
                                   .Byte(9)
                                   .Short("Shade")
                                   .Byte(7)
                                   .Short("shBlue")
                                   .Short("Shades")
                                   .Byte(11)
                                   .Short("shRed")
                                   .Short("shBlue")
                                   .Byte(0)
                                   .Short("Font.Size")
                                   .Byte(2)
                                   .Byte(12)
                                   .Byte(0)
                                   .Byte(0)
                                   .Take();
  // Left out: Name (in the header), Tag and Visible (defaults), Font.Face (empty),
  // Font.Itself (an object already being written), Serial (read-only), Ratio (public).
  EXPECT_EQ(Record(component), expected);
}

// Up to 255 ASCII bytes take tag 6 with a one-byte length, and 300 take tag 12 with a 32-bit
// length. Other text takes tag 20 (UTF-8 bytes) or tag 18 (UTF-16 units) by size: café is 5 bytes
// against 8, two East Asian characters 6 against 4, and the 4-against-4 ties go to UTF-16.
TEST(ComponentWriterTest, StringsTakeTheTagTheirTextNeeds) {
  struct TCase {
    std::string Text;
    std::string Expected;
  };
  const std::string ascii300(300, 'a');
  const TCase cases[] = {
      {"abc", TBytes().Byte(6).Short("abc").Take()},
      {std::string(255, 'b'), TBytes().Byte(6).Short(std::string(255, 'b')).Take()},
      {ascii300, TBytes().Byte(12).U32(300).Raw(ascii300).Take()},
      // One character above 127 in mostly ASCII text: UTF-8 stays shorter than UTF-16.
      {"caf\xC3\xA9", TBytes().Byte(20).U32(5).Raw("caf\xC3\xA9").Take()},
      // East Asian text takes three UTF-8 bytes per character, more than UTF-16's two.
      {"\xE6\x97\xA5\xE6\x9C\xAC", TBytes().Byte(18).U32(2).Raw("\xE5\x65\x2C\x67").Take()},
      // A character outside the BMP: four UTF-8 bytes against two UTF-16 units.
      {"\xF0\x9F\x98\x80", TBytes().Byte(18).U32(2).Raw(std::string("\x3D\xD8\x00\xDE", 4)).Take()},
      // Malformed UTF-8 is written as U+FFFD, never passed on.
      {"a\xFF", TBytes().Byte(18).U32(2).Raw(std::string("a\0\xFD\xFF", 4)).Take()},
  };
  for (const TCase& test : cases) {
    TComponentWriter writer;
    writer.WriteString(test.Text);
    EXPECT_EQ(writer.Bytes(), test.Expected) << test.Text.substr(0, 20);
  }
}

// Each value takes the smallest tag that holds it: 2, 3 or 4 for 1, 2 or 4 little-endian bytes,
// otherwise 0x13 with 8 bytes. For example, 128 no longer fits a signed byte, so it becomes 03 80
// 00.
TEST(ComponentWriterTest, IntegersTakeTheSmallestTagThatHoldsThem) {
  struct TCase {
    int64_t Value;
    std::string Expected;
  };
  const TCase cases[] = {
      {127, "\x02\x7F"},
      {-128, "\x02\x80"},
      {128, std::string("\x03\x80\x00", 3)},
      {-129, "\x03\x7F\xFF"},
      {32767, "\x03\xFF\x7F"},
      {-32768, std::string("\x03\x00\x80", 3)},
      {32768, std::string("\x04\x00\x80\x00\x00", 5)},
      {-32769, "\x04\xFF\x7F\xFF\xFF"},
      {std::numeric_limits<int32_t>::max(), "\x04\xFF\xFF\xFF\x7F"},
      {std::numeric_limits<int32_t>::min(), std::string("\x04\x00\x00\x00\x80", 5)},
      {int64_t{1} << 31, std::string("\x13\x00\x00\x00\x80\x00\x00\x00\x00", 9)},
  };
  for (const TCase& test : cases) {
    TComponentWriter writer;
    writer.WriteInteger(test.Value);
    EXPECT_EQ(writer.Bytes(), test.Expected) << test.Value;
  }
}

// 254 x's plus the two-byte é would need 256 bytes. Cutting at 255 would split é, so the cut falls
// back to 254 and the tail is dropped.
TEST(ComponentWriterTest, ShortStringsAreCutTo255BytesAtACharacterBoundary) {
  TComponentWriter writer;
  writer.WriteShortString(std::string(254, 'x') + "\xC3\xA9" + "tail");
  EXPECT_EQ(writer.Bytes(), TBytes().Short(std::string(254, 'x')).Take());
}

TEST(ComponentWriterTest, APropertyWithoutAStreamFormIsAnErrorNotASilentGap) {
  TStreamTestRatio component;
  TComponentWriter writer;
  try {
    writer.WriteComponent(component);
    FAIL() << "no error";
  } catch (const EWriteError& error) {
    EXPECT_EQ(error.Message(), "Property Ratio of type Double cannot be streamed");
  }
}

// ---- Reading

TEST(ComponentReaderTest, ARecordReadsBackIntoEveryProperty) {
  // Count -70000 needs four bytes, Big 2^40 needs eight, and Caption is long non-ASCII text, so
  // the round trip goes through the wide forms.
  TStreamTestComponent source;
  source.Caption = "\xE6\x97\xA5 and " + std::string(300, 'z');
  source.Count = -70000;
  source.Small = 127;
  source.Big = int64_t{1} << 40;
  source.Enabled = false;
  // Visible true differs from its default, so it is written.
  source.Visible = true;
  source.Shade = TShade::shGreen;
  source.Shades = TShades{TShade::shGreen, TShade::shBlue};
  source.Font()->Size = 30;
  source.Font()->Face = "Sans";
  TMemoryStream stream = StreamOf(Record(source));

  TStreamTestComponent target;
  ReadComponent(stream, target);
  // The reader must consume the whole record, its closing zeros included.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(target.Caption, source.Caption);
  EXPECT_EQ(target.Count, -70000);
  EXPECT_EQ(target.Small, 127);
  EXPECT_EQ(target.Big, int64_t{1} << 40);
  EXPECT_FALSE(target.Enabled);
  EXPECT_TRUE(target.Visible);
  EXPECT_EQ(target.Shade, TShade::shGreen);
  EXPECT_EQ(target.Shades.Bits(), source.Shades.Bits());
  EXPECT_EQ(target.Font()->Size, 30);
  EXPECT_EQ(target.Font()->Face, "Sans");
}

// Tag 6 bytes are decoded from the code page, so E9 becomes é's two-byte UTF-8. The tag 20 value
// ends in a lone lead byte, which becomes U+FFFD.
TEST(ComponentReaderTest, StringBytesAreDecodedByTheirTag) {
  TStreamTestComponent target;
  // The one-byte-length tag holds ANSI text; a UTF-8 tag's malformed bytes become U+FFFD.
  const std::string record = TBytes()
                                 .Header("TStreamTestComponent")
                                 .Short("Caption")
                                 .Byte(6)
                                 .Short("caf\xE9")
                                 .Short("Font.Face")
                                 .Byte(20)
                                 .U32(2)
                                 .Raw("a\xC3")
                                 .Byte(0)
                                 .Byte(0)
                                 .Take();
  EXPECT_EQ(ReadError(record, target), "no error");
  EXPECT_EQ(target.Caption, "caf\xC3\xA9");
  EXPECT_EQ(target.Font()->Face, "a\xEF\xBF\xBD");
}

TEST(ComponentReaderTest, PropertyErrorsNameThePropertyAndConsumeItsValue) {
  struct TCase {
    std::string Path;
    std::string Value;
    std::string Error;
  };
  const TCase cases[] = {
      {"Nope", "\x09", "Error reading TStreamTestComponent.Nope: Property Nope does not exist"},
      {"Font.Nope", "\x09", "Error reading TStreamTestComponent.Font.Nope: Property Font.Nope does not exist"},
      {"Ratio", "\x02\x01", "Error reading TStreamTestComponent.Ratio: Property Ratio does not exist"},
      {"Count.Size", "\x02\x01", "Error reading TStreamTestComponent.Count.Size: Invalid property path"},
      {"Serial", "\x02\x01", "Error reading TStreamTestComponent.Serial: Property Serial is read-only"},
      {"Count", TBytes().Byte(6).Short("1").Take(), "Error reading TStreamTestComponent.Count: Invalid property value"},
      {"Small", std::string("\x03\x80\x00", 3), "Error reading TStreamTestComponent.Small: Invalid property value"},
      {"Caption", "\x09", "Error reading TStreamTestComponent.Caption: Invalid property value"},
      {"Shade", TBytes().Byte(7).Short("shPink").Take(),
       "Error reading TStreamTestComponent.Shade: Invalid property value"},
      {"Enabled", TBytes().Byte(7).Short("Yes").Take(),
       "Error reading TStreamTestComponent.Enabled: Invalid property value"},
      {"Shades", TBytes().Byte(11).Short("shRed").Short("shPink").Byte(0).Take(),
       "Error reading TStreamTestComponent.Shades: Invalid property value"},
      {"Caption", TBytes().Byte(20).U32(65537).Raw(std::string(65537, 'a')).Take(),
       "Error reading TStreamTestComponent.Caption: String of 65537 bytes exceeds the limit of 65536"},
      {"Caption", TBytes().Byte(18).U32(40000).Raw(std::string(80000, 'a')).Take(),
       "Error reading TStreamTestComponent.Caption: String of 80000 bytes exceeds the limit of 65536"},
  };
  for (const TCase& test : cases) {
    const std::string record =
        TBytes().Header("TStreamTestComponent").Short(test.Path).Raw(test.Value).Raw("after").Take();
    TMemoryStream stream = StreamOf(record);
    TStreamTestComponent target;
    try {
      ReadComponent(stream, target);
      ADD_FAILURE() << test.Path << ": no error";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), test.Error);
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(record.size() - 5)) << test.Path;
    }
  }
}

// Properties are applied as they are read: Count, set before the bad name, stays 5, while Small
// after it is never reached and keeps 0.
TEST(ComponentReaderTest, SettingsReadBeforeAnErrorStay) {
  TStreamTestComponent target;
  const std::string record = TBytes()
                                 .Header("TStreamTestComponent")
                                 .Short("Count")
                                 .Byte(2)
                                 .Byte(5)
                                 .Short("Nope")
                                 .Byte(9)
                                 .Short("Small")
                                 .Byte(2)
                                 .Byte(5)
                                 .Take();
  EXPECT_NE(ReadError(record, target), "no error");
  EXPECT_EQ(target.Count, 5);
  EXPECT_EQ(target.Small, 0);
}

TEST(ComponentReaderTest, MalformedRecordsRaiseTheReadersErrors) {
  const std::string header = TBytes().Header("TStreamTestComponent").Take();
  struct TCase {
    std::string Bytes;
    std::string Error;
  };
  const TCase cases[] = {
      {"TPF1" + header.substr(4) + std::string(2, '\0'), "Invalid stream format"},
      {header + std::string("\0\x01", 2), "Invalid stream format"},  // a child component
      {header + TBytes().Short("Caption").Byte(0x63).Take(),
       "Error reading TStreamTestComponent.Caption: Invalid property value"},
      // Lengths past the end are refused before anything is allocated.
      {header + TBytes().Short("Caption").Byte(12).U32(0xFFFFFFFF).Take(), "Stream read error"},
      {header + TBytes().Short("Caption").Byte(18).U32(0x80000000).Take(), "Stream read error"},
      {header + TBytes().Short("Caption").Byte(18).U32(3).Raw("a\0b\0c").Take(), "Stream read error"},
  };
  for (const TCase& test : cases) {
    TStreamTestComponent target;
    EXPECT_EQ(ReadError(test.Bytes, target), test.Error);
  }
}

TEST(ComponentReaderTest, ARecordCutShortAnywhereIsAReadErrorThatEndsAtTheStreamsEnd) {
  TStreamTestComponent source;
  source.Caption = "caption";
  source.Big = int64_t{1} << 40;
  source.Shades = TShades{TShade::shGreen};
  source.Font()->Face = "\xE6\x97\xA5\xE6\x9C\xAC";
  // Big, Shades and the East Asian Face put the eight-byte integer, the set and the UTF-16 string
  // forms into the record, so some cuts fall inside each of them.
  const std::string record = Record(source);
  // Every prefix, from empty to one byte short, must raise Stream read error with the position at
  // the cut, so no read runs past the data.
  for (size_t length = 0; length < record.size(); ++length) {
    TMemoryStream stream = StreamOf(record.substr(0, length));
    TStreamTestComponent target;
    try {
      ReadComponent(stream, target);
      ADD_FAILURE() << length << ": no error";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), "Stream read error") << length;
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(length));
    }
  }
}

TEST(ComponentReaderTest, AnyBytesEitherReadOrRaiseAReadError) {
  TStreamTestComponent source;
  source.Caption = "x";
  source.Shades = TShades{TShade::shRed};
  const std::string record = Record(source);
  // The fixed seed makes all 3000 rounds repeat exactly. Even rounds use up to 63 random bytes,
  // and every fourth round gets a valid signature to pass the first check. Odd rounds change one
  // to four bytes of a valid record.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = record;
    if (round % 2 == 0) {
      bytes.resize(random() % 64);
      for (char& byte : bytes) byte = static_cast<char>(random());
      if (round % 4 == 0 && bytes.size() >= 4) bytes.replace(0, 4, "TPF0");
    } else {
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
        bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    TMemoryStream stream = StreamOf(bytes);
    TStreamTestComponent target;
    try {
      ReadComponent(stream, target);
    } catch (const EReadError&) {
    }
    // Only EReadError may escape, since any other exception fails the test, and the position never
    // passes the end.
    EXPECT_LE(stream.Position(), stream.Size());
  }
}

}  // namespace
}  // namespace didu
