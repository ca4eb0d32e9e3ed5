/*
 * Tests the GUI logger TQLXVCLLogger: recognising graphics in logged values and turning them into
 * streams or text, capturing widgets and the screen as picture entries, routing application
 * exceptions into log entries, and the singleton accessor. The fixture makes sure the shared
 * application exists, silences debug output for the test's lifetime and collects every entry
 * OnOutput delivers into FEntries. Picture payloads are checked by decoding the hexadecimal text
 * between the picture tags back into BMP bytes.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFrame>
#include <QPainter>
#include <gtest/gtest.h>

#include <diduzedido/VCL.DIDUzedido.h>
#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/vcl/Application.h>

#include "rtl/DebugOutput.h"
#include "vcl/BmpFile.h"
#include "vcl/TestApplication.h"

namespace didu {
namespace {

using test_support::DecodeBmp;
using test_support::DecodePictureHex;

class VCLLoggerTest : public ::testing::Test {
 protected:
  VCLLoggerTest() {
    test_support::TestApplication();
    // Keeps a copy of each entry so tests can look at its ID, level and output text after the
    // logging call returns.
    FLogger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation& AEntry) { FEntries.push_back(AEntry); };
  }

  static std::unique_ptr<TBitmap> SmallBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(2, 2);
    bitmap->Image().fill(QColor(0x80, 0x81, 0x9F));  // bytes Windows-1252 maps beyond ASCII
    return bitmap;
  }

  static std::vector<uint8_t> SavedBytes(const TGraphic& AGraphic) {
    TMemoryStream stream;
    AGraphic.SaveToStream(stream);
    return stream.Bytes();
  }

  // Declared before FLogger, so it is in place before the logger is built and is removed only
  // after the logger is gone.
  TScopedDebugOutputSink FQuietConsole{TDebugOutputSink()};
  TQLXVCLLogger FLogger;
  std::vector<TQLXLoggerOutputInformation> FEntries;
};

// ---- Pictures

TEST_F(VCLLoggerTest, IsPictureKnowsGraphicsPicturesAndTheEmptyValue) {
  TBitmap bitmap;
  TPicture picture;
  TPersistent other;
  struct Case {
    const char* Name;
    TValue Value;
    bool Expected;
  } cases[] = {
      {"string", TValue(std::string("abc")), false}, {"integer", TValue(42), false},
      {"other object", TValue(&other), false},       {"bitmap", TValue(&bitmap), true},
      {"picture", TValue(&picture), true},           {"empty", TValue(), true},
  };
  // An empty TValue counts as a picture, while a TPersistent that is neither graphic nor picture
  // does not.
  for (const Case& c : cases) EXPECT_EQ(FLogger.IsPicture(c.Value), c.Expected) << c.Name;
}

TEST_F(VCLLoggerTest, PictureStreamHoldsTheSavedGraphicFromItsStart) {
  const auto bitmap = SmallBitmap();
  TPicture picture;
  picture.SetGraphic(bitmap.get());

  for (const TValue& value : {TValue(bitmap.get()), TValue(&picture)}) {
    std::unique_ptr<TStream> stream = FLogger.GetPictureAsStream(value);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Position(), 0);
    // The stream starts at position 0 and holds exactly what SaveToStream writes, whether the
    // value is the bitmap itself or a picture holding a copy of it.
    EXPECT_EQ(stream->ReadAllBytes(), SavedBytes(*bitmap));
  }
}

TEST_F(VCLLoggerTest, NoGraphicGivesNoStreamAndNoText) {
  TPicture emptyPicture;
  for (const TValue& value : {TValue(&emptyPicture), TValue(), TValue(std::string("abc"))}) {
    EXPECT_EQ(FLogger.GetPictureAsStream(value), nullptr);
    EXPECT_EQ(FLogger.GetPictureAsString(value), "");
  }
}

TEST_F(VCLLoggerTest, PictureTextIsTheSavedBytesReadAsWindows1252) {
  const auto bitmap = SmallBitmap();
  const std::vector<uint8_t> bytes = SavedBytes(*bitmap);
  const std::string text = FLogger.GetPictureAsString(TValue(bitmap.get()));
  // Utf8ToAnsi recovers the saved bytes, so each byte became one Windows-1252 character encoded as
  // UTF-8; the colours in SmallBitmap make some of those bytes fall above ASCII.
  EXPECT_EQ(Utf8ToAnsi(text), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(text.starts_with("BM"));
}

TEST_F(VCLLoggerTest, PicturesRenderThroughThePictureTags) {
  const auto bitmap = SmallBitmap();
  // The {%pichex} tag writes the saved bytes as uppercase hexadecimal between the picture markers,
  // which DecodePictureHex reverses.
  FLogger.InfoFormat("{%pichex}", {TValue(bitmap.get())});
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(DecodePictureHex(FEntries[0].ValueOutput), SavedBytes(*bitmap));
}

// ---- Captures

class VCLLoggerCaptureTest : public VCLLoggerTest {
 protected:
  VCLLoggerCaptureTest() {
    // A 3-pixel box line around a 40 by 30 widget leaves a 34 by 24 contents rect, the size the
    // framed-capture test expects.
    FFrame.setFrameStyle(QFrame::Box | QFrame::Plain);
    FFrame.setLineWidth(3);
    FFrame.resize(40, 30);
    FPlain.resize(25, 15);
  }

  static QImage CapturedImage(const TQLXLoggerOutputInformation& AEntry) {
    return DecodeBmp(DecodePictureHex(AEntry.ValueOutput));
  }

  QFrame FFrame;
  QWidget FPlain;
};

TEST_F(VCLLoggerCaptureTest, AControlWithoutAWindowIsNotCapturedAndUsesNoID) {
  FLogger.SetRootID(7);
  // FPlain was never shown, so there is no window to grab: no entry is written and RootID stays at
  // 7.
  FLogger.LogControl(&FPlain);
  EXPECT_TRUE(FEntries.empty());
  EXPECT_EQ(FLogger.RootID(), 7);
}

TEST_F(VCLLoggerCaptureTest, ACapturedControlIsAnAllLevelEntryWithTheNextIDs) {
  FPlain.show();
  FLogger.SetRootID(7);
  FLogger.SetLogLevelFilters({});  // captures are gated by Active alone
  FLogger.LogControl(&FPlain);
  FLogger.LogControl(&FPlain);
  ASSERT_EQ(FEntries.size(), 2u);
  EXPECT_EQ(FEntries[0].ID, "7");
  EXPECT_EQ(FEntries[1].ID, "8");
  // Each written entry takes the current RootID as its ID and then advances it: 7, then 8, leaving
  // 9.
  EXPECT_EQ(FLogger.RootID(), 9);
  EXPECT_EQ(FEntries[0].LogLevel, TQLXLoggerLogLevel::All);
  EXPECT_EQ(FEntries[0].OutputParameters, TQLXLoggerOutputParameters::Default());
  const std::vector<uint8_t> bytes = DecodePictureHex(FEntries[0].ValueOutput);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0x42);
  EXPECT_EQ(bytes[1], 0x4D);
  EXPECT_EQ(DecodeBmp(bytes).size(), QSize(25, 15));
}

TEST_F(VCLLoggerCaptureTest, AFramedControlYieldsItsTopLeftPartInTheClientAreasSize) {
  FFrame.show();
  FLogger.LogControl(&FFrame);
  ASSERT_EQ(FEntries.size(), 1u);
  const QImage image = CapturedImage(FEntries[0]);
  // The image has the size of the contents rect but starts at the widget's top-left corner, so it
  // includes the frame line and leaves out the last 6 columns and rows.
  EXPECT_EQ(image.size(), FFrame.contentsRect().size());
  EXPECT_EQ(image.size(), QSize(34, 24));
  // The frame's line is in the picture: the top-left pixel is the frame, not the inside.
  EXPECT_EQ(image.pixelColor(0, 0), FFrame.palette().color(QPalette::WindowText));
}

TEST_F(VCLLoggerCaptureTest, AnInactiveLoggerCapturesNothing) {
  FPlain.show();
  FLogger.SetActive(false);
  FLogger.LogControl(&FPlain);
  FLogger.LogScreenShot();
  EXPECT_TRUE(FEntries.empty());
  // Neither call wrote anything, so RootID stays at 0.
  EXPECT_EQ(FLogger.RootID(), 0);
}

TEST_F(VCLLoggerCaptureTest, AMissingControlIsAnError) {
  EXPECT_THROW(FLogger.LogControl(nullptr), EArgumentException);
}

TEST_F(VCLLoggerCaptureTest, AScreenShotWithoutAMainFormWritesNothing) {
  // The shared test application never gets a main form, which this test relies on.
  ASSERT_EQ(Application()->MainForm(), nullptr);
  FLogger.LogScreenShot();
  EXPECT_TRUE(FEntries.empty());
  EXPECT_EQ(FLogger.RootID(), 0);
}

TEST_F(VCLLoggerCaptureTest, AFailingEntryDoesNotAdvanceTheID) {
  FPlain.show();
  FLogger.OnOutput = [](TObject*, const TQLXLoggerOutputInformation&) { throw std::runtime_error("handler down"); };
  // The handler's exception comes out of LogControl and RootID stays 0, so the ID advances only
  // after the entry is delivered.
  EXPECT_THROW(FLogger.LogControl(&FPlain), std::runtime_error);
  EXPECT_EQ(FLogger.RootID(), 0);
}

// ---- Exception capture

TEST_F(VCLLoggerTest, SwitchingCaptureOnTwiceMakesOneComponentAndOffFreesIt) {
  FLogger.SetExceptionHandling(true);
  // Turning capture on twice keeps the same component rather than adding a second hook, so one
  // dispatch gives one entry.
  TApplicationEvents* component = FLogger.AppEvents();
  ASSERT_NE(component, nullptr);
  FLogger.SetExceptionHandling(true);
  EXPECT_EQ(FLogger.AppEvents(), component);

  EXPECT_TRUE(DispatchApplicationException(nullptr, Exception("boom")));
  EXPECT_EQ(FEntries.size(), 1u);

  FLogger.SetExceptionHandling(false);
  EXPECT_EQ(FLogger.AppEvents(), nullptr);
  FLogger.SetExceptionHandling(false);
  // With the component freed, no hook remains and dispatch answers false; switching off a second
  // time does nothing.
  EXPECT_FALSE(DispatchApplicationException(nullptr, Exception("unseen")));
  EXPECT_EQ(FEntries.size(), 1u);
}

TEST_F(VCLLoggerTest, AnEscapedExceptionBecomesAnExceptionEntry) {
  FLogger.SetExceptionHandling(true);
  HandleApplicationException(nullptr, EConvertError("bad number"));
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].LogLevel, TQLXLoggerLogLevel::Exception);
  // The entry wraps the exception's message and its class name in labelled brackets.
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: bad number]");
  EXPECT_EQ(FEntries[0].TypeOutput, "[Type: EConvertError]");
}

class TRecordingLogger : public TQLXVCLLogger {
 public:
  std::vector<std::string> Seen;
  // The hook installed by SetExceptionHandling calls this virtual, so a subclass sees each
  // exception here.
  void DoApplicationException(TObject*, const std::exception& E) override { Seen.emplace_back(E.what()); }
};

TEST_F(VCLLoggerTest, TheHookCallsTheOverridableHandlerAndGoesWithTheLogger) {
  {
    TRecordingLogger logger;
    logger.SetExceptionHandling(true);
    HandleApplicationException(nullptr, std::runtime_error("seen by the subclass"));
    EXPECT_EQ(logger.Seen, (std::vector<std::string>{"seen by the subclass"}));
  }
  // Freed with capture on: no component may outlive the logger.
  EXPECT_FALSE(DispatchApplicationException(nullptr, Exception("after")));
}

// ---- Singleton

TEST(VCLLoggerSingleton, OneInstanceUntilReleased) {
  TQLXVCLLogger* first = TQLXVCLLoggerSingleton::GetInstance();
  EXPECT_EQ(TQLXVCLLoggerSingleton::GetInstance(), first);
  EXPECT_EQ(first->ClassName(), "TQLXVCLLogger");
  TQLXVCLLoggerSingleton::ReleaseInstance();
  // Releasing twice is allowed; the next GetInstance builds a new object, and the final release
  // leaves none behind.
  TQLXVCLLoggerSingleton::ReleaseInstance();
  TQLXVCLLogger* second = TQLXVCLLoggerSingleton::GetInstance();
  EXPECT_NE(second, nullptr);
  TQLXVCLLoggerSingleton::ReleaseInstance();
}

}  // namespace
}  // namespace didu
