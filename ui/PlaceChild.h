// Puts a plain Qt widget into a dialog at a pixel rectangle (the dialogs' own controls are placed
// in dialog units through CreateControl instead).
#pragma once

#include <QRect>
#include <QWidget>

inline void PlaceChild(QWidget& widget, QWidget* parent, const QRect& rect) {
    widget.setParent(parent);
    widget.setGeometry(rect);
    widget.show();
}
