// Pictures of the window system: TGraphic, the abstract image that saves itself in its own
// file format; TBitmap, a raster image kept in a QImage and saved as a Windows bitmap
// (BMP); TPicture, a container holding at most one graphic of any kind.
#pragma once

#include <memory>

#include <QImage>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/LinkAnchor.h>
#include <diduzedido/rtl/Streams.h>

namespace didu {

class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // True when the graphic holds no image; an empty graphic saves no bytes.
  virtual bool Empty() const = 0;
  // Writes the graphic in its file format at the stream's position.
  virtual void SaveToStream(TStream& AStream) const = 0;
  // A new graphic of the same class holding a copy of this image.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
};

class TBitmap : public TGraphic {
 public:
  TBitmap() = default;
  explicit TBitmap(QImage AImage);

  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  bool Empty() const override { return FImage.isNull(); }
  // A new size discards the pixels; the new area is black. A size of 0 empties the bitmap.
  // Negative sizes raise EArgumentOutOfRangeException.
  void SetSize(int AWidth, int AHeight);
  // Saves a BMP file: the "BM" file header, an info header and the pixel rows.
  void SaveToStream(TStream& AStream) const override;
  std::unique_ptr<TGraphic> Clone() const override;
  void Assign(const TPersistent* ASource) override;

  const QImage& Image() const noexcept { return FImage; }
  // Direct access for drawing with a QPainter.
  QImage& Image() noexcept { return FImage; }

 private:
  QImage FImage;
};

class TPicture : public TPersistent {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The current graphic, or nullptr; it belongs to the picture.
  TGraphic* Graphic() const noexcept { return FGraphic.get(); }
  // Keeps a copy of AGraphic (nullptr empties the picture).
  void SetGraphic(const TGraphic* AGraphic);
  // The current graphic as a bitmap; a picture holding no bitmap gets a new, empty one.
  TBitmap& Bitmap();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void Assign(const TPersistent* ASource) override;

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace didu

// The classes register themselves with reflection at start-up, so that values holding
// them are recognised by class; this keeps a static link from dropping that registration.
DIDU_USE_LINK_ANCHOR(VclGraphics);
