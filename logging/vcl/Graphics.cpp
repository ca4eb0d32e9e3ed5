/*
 * Implements a bitmap graphic over a QImage and a picture that owns one graphic, and registers
 * both with reflection. A bitmap whose width or height is zero holds a null image. Saving an empty
 * bitmap writes nothing; saving any other bitmap writes its BMP encoding. A picture always keeps
 * its own clone of a graphic it is given. Bitmap() swaps any graphic that is not a bitmap for a
 * fresh empty one.
 */
#include <QBuffer>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/vcl/Graphics.h>

namespace didu {

TBitmap::TBitmap(QImage AImage) : FImage(std::move(AImage)) {}

void TBitmap::SetSize(int AWidth, int AHeight) {
  // Negative sizes throw. A zero side yields a null image rather than a zero-area one.
  if (AWidth < 0 || AHeight < 0) throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange));
  if (AWidth == 0 || AHeight == 0) {
    FImage = QImage();
    return;
  }
  // A new QImage holds undefined pixels, so they are filled black.
  FImage = QImage(AWidth, AHeight, QImage::Format_RGB32);
  FImage.fill(Qt::black);
}

void TBitmap::SaveToStream(TStream& AStream) const {
  if (Empty()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The whole BMP is encoded into memory first, so a failed encode throws before the stream
  // receives any bytes.
  if (!FImage.save(&buffer, "BMP")) throw EWriteError(std::string(messages::SWriteError));
  AStream.WriteBuffer(bytes.constData(), bytes.size());
}

std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(FImage); }

void TBitmap::Assign(const TPersistent* ASource) {
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(ASource)) {
    FImage = bitmap->FImage;
  } else if (const auto* picture = dynamic_cast<const TPicture*>(ASource);
             picture && dynamic_cast<const TBitmap*>(picture->Graphic())) {
    FImage = static_cast<const TBitmap*>(picture->Graphic())->FImage;
  } else {
    TGraphic::Assign(ASource);
  }
}

// The clone means the picture never shares the caller's graphic; a null argument clears it.
void TPicture::SetGraphic(const TGraphic* AGraphic) { FGraphic = AGraphic ? AGraphic->Clone() : nullptr; }

TBitmap& TPicture::Bitmap() {
  // A null graphic also fails the cast and is replaced with an empty bitmap.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) FGraphic = std::make_unique<TBitmap>();
  return static_cast<TBitmap&>(*FGraphic);
}

void TPicture::Assign(const TPersistent* ASource) {
  if (const auto* picture = dynamic_cast<const TPicture*>(ASource)) {
    // Assigning a picture to itself is skipped, which avoids cloning the graphic only to replace
    // it.
    if (picture != this) SetGraphic(picture->Graphic());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(ASource)) {
    SetGraphic(graphic);
  } else if (ASource == nullptr) {
    SetGraphic(nullptr);
  } else {
    TPersistent::Assign(ASource);
  }
}

}  // namespace didu

DIDU_DEFINE_LINK_ANCHOR(VclGraphics);

DIDU_REFLECT(VclGraphics) {
  using namespace didu;
  ReflectClass<TGraphic, TPersistent>("TGraphic")
      .Public("Width", &TGraphic::Width)
      .Public("Height", &TGraphic::Height)
      .Public("Empty", &TGraphic::Empty);
  ReflectClass<TBitmap, TGraphic>("TBitmap").Constructor<>();
  ReflectClass<TPicture, TPersistent>("TPicture")
      .Public("Width", &TPicture::Width)
      .Public("Height", &TPicture::Height)
      .Constructor<>();
}
