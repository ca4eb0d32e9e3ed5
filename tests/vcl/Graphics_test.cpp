/*
 * Tests TBitmap, TPicture and their base TGraphic: saving a bitmap as a BMP file and reading its
 * pixels back, empty and sized states, the private copy a picture keeps of a graphic, Assign
 * between these classes, and how TValue matches them by class. Each test first makes sure the
 * shared application exists, and Saved gathers SaveToStream output through a TMemoryStream.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/vcl/Graphics.h>

#include "vcl/BmpFile.h"
#include "vcl/TestApplication.h"

namespace didu {
namespace {

using test_support::DecodeBmp;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::TestApplication(); }

  static std::vector<uint8_t> Saved(const TGraphic& AGraphic) {
    TMemoryStream stream;
    AGraphic.SaveToStream(stream);
    return stream.Bytes();
  }
};

TEST_F(GraphicsTest, BitmapSavesABmpFileWithItsSizeAndPixels) {
  TBitmap bitmap;
  bitmap.SetSize(7, 3);
  {
    QPainter painter(&bitmap.Image());
    painter.fillRect(0, 0, 7, 3, QColor(10, 200, 30));
    // A single differing corner pixel checks that saved rows keep their position, not just the
    // fill colour.
    painter.fillRect(6, 2, 1, 1, QColor(250, 5, 128));
  }
  const std::vector<uint8_t> bytes = Saved(bitmap);
  ASSERT_GE(bytes.size(), 2u);
  // 0x42 and 0x4D are the signature that starts every BMP file.
  EXPECT_EQ(bytes[0], 0x42);
  EXPECT_EQ(bytes[1], 0x4D);
  const QImage decoded = DecodeBmp(bytes);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), QSize(7, 3));
  EXPECT_EQ(decoded.pixelColor(0, 0), QColor(10, 200, 30));
  EXPECT_EQ(decoded.pixelColor(6, 2), QColor(250, 5, 128));
}

TEST_F(GraphicsTest, EmptyBitmapSavesNothingAndZeroSizeEmpties) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_TRUE(Saved(bitmap).empty());
  bitmap.SetSize(4, 4);
  EXPECT_FALSE(bitmap.Empty());
  // A zero in either dimension makes the bitmap empty again, while a negative one throws instead.
  bitmap.SetSize(0, 4);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_THROW(bitmap.SetSize(-1, 4), EArgumentOutOfRangeException);
}

TEST_F(GraphicsTest, PictureKeepsItsOwnCopyOfTheGraphic) {
  TBitmap original;
  original.SetSize(5, 6);
  TPicture picture;
  EXPECT_EQ(picture.Graphic(), nullptr);
  picture.SetGraphic(&original);
  ASSERT_NE(picture.Graphic(), nullptr);
  // SetGraphic copies: the picture holds a different object, so resizing the original later leaves
  // the picture at 5 by 6.
  EXPECT_NE(picture.Graphic(), &original);
  original.SetSize(1, 1);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 6);
  EXPECT_EQ(&picture.Bitmap(), picture.Graphic());
  picture.SetGraphic(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  // After clearing the graphic, Bitmap() still answers, with an empty bitmap.
  EXPECT_TRUE(picture.Bitmap().Empty());
}

TEST_F(GraphicsTest, AssignCopiesBetweenBitmapsAndPicturesAndRefusesOthers) {
  TBitmap source;
  source.SetSize(3, 2);
  TPicture picture;
  picture.Assign(&source);
  EXPECT_EQ(picture.Width(), 3);
  TBitmap target;
  target.Assign(&picture);
  EXPECT_EQ(target.Height(), 2);
  TPersistent unrelated;
  // Assign accepts bitmaps and pictures in either direction but throws EConvertError for any other
  // TPersistent.
  EXPECT_THROW(target.Assign(&unrelated), EConvertError);
}

TEST_F(GraphicsTest, ValuesRecogniseGraphicsByClass) {
  TBitmap bitmap;
  TPicture picture;
  const TValue bitmapValue(&bitmap);
  EXPECT_EQ(bitmap.ClassName(), "TBitmap");
  EXPECT_TRUE(bitmapValue.IsType<TGraphic*>());
  EXPECT_FALSE(bitmapValue.IsType<TPicture*>());
  EXPECT_TRUE(TValue(&picture).IsType<TPicture*>());
  // A bitmap matches TGraphic* but a picture matches only TPicture*, so TPicture is not treated as
  // a TGraphic.
  EXPECT_FALSE(TValue(&picture).IsType<TGraphic*>());
}

}  // namespace
}  // namespace didu
