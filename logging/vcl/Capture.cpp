#include "vcl/Capture.h"

namespace didu {

namespace {

// Renders the widget from its top-left corner into a bitmap of exactly ASize pixels. The
// widget paints itself at one device pixel per logical pixel, so the image has the size
// the widget reports whatever the screen's scaling.
std::unique_ptr<TBitmap> RenderTopLeft(const QWidget& AWidget, QSize ASize) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(ASize.width(), ASize.height());
  if (!bitmap->Empty())
    const_cast<QWidget&>(AWidget).render(&bitmap->Image(), QPoint(), QRegion(QRect(QPoint(), ASize)),
                                         QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return bitmap;
}

}  // namespace

bool HasWindow(const QWidget& AWidget) { return AWidget.testAttribute(Qt::WA_WState_Created); }

std::unique_ptr<TBitmap> CaptureClientArea(const QWidget& AWidget) { return RenderTopLeft(AWidget, AWidget.size()); }

std::unique_ptr<TBitmap> CaptureWindowArea(const QWidget& AWidget) {
  return RenderTopLeft(AWidget, AWidget.contentsRect().size());
}

}  // namespace didu
