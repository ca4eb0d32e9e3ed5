// Images of widgets as bitmaps, for the logger's captures. A widget's "client area" is its
// contents rectangle: the whole widget for a form, the inside of the frame for a framed
// control. Both captures copy from the widget's top-left corner.
#pragma once

#include <memory>

#include <QWidget>

#include <diduzedido/vcl/Graphics.h>

namespace didu {

// Whether the widget's window has been created (it has been shown, or its window was
// asked for); a widget without one has nothing to capture.
bool HasWindow(const QWidget& AWidget);

// The widget's client area as currently displayed (a form's drawing surface).
std::unique_ptr<TBitmap> CaptureClientArea(const QWidget& AWidget);

// The widget's whole area, frame included, from its top-left corner, cut to the size of
// its client area: a framed control yields its top-left part with the frame, a control
// without a frame exactly its client area.
std::unique_ptr<TBitmap> CaptureWindowArea(const QWidget& AWidget);

}  // namespace didu
