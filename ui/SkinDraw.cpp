// The shared drawing routines.
#include "ui/SkinDraw.h"

#include "ui/CWnd.h"

// Assigns `out` only after the module yields a non-null image, so on failure the caller's previous
// image (for example a fallback picture) survives.
bool LoadImageFromResource(const ResourceModule& module, int id, QImage& out) {
    QImage image = module.LoadPng(id);
    if (image.isNull()) {
        return false;
    }
    out = image;
    return true;
}

void DrawImageAt(const QImage& image, QPainter& dc, int x, int y) {
    if (!image.isNull()) {
        dc.drawImage(x, y, image);
    }
}

void DrawImageCentered(const QRect& rect, QPainter& dc, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    int x = rect.left();
    int y = rect.top();
    // Each axis is centred on its own; e.g. a 40x10 image in a 100x20 rectangle at (0,0) lands at
    // (30,5), while an image wider than the rectangle keeps the left edge and runs past the right
    // one.
    if (image.width() < rect.width()) {
        x += (rect.width() - image.width()) / 2;
    }
    if (image.height() < rect.height()) {
        y += (rect.height() - image.height()) / 2;
    }
    dc.drawImage(x, y, image);
}

void DrawImageInRect(const QRect& rect, const QImage& image, QPainter& dc) {
    if (!image.isNull()) {
        dc.drawImage(rect, image);
    }
}

QImage GreyImage(const QImage& image) {
    // Converting to ARGB32 gives each scan line one QRgb per pixel, which the cast below relies
    // on; a null image stays null and the loops do nothing.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // The +0.5 rounds to nearest and the cap keeps the sum within 255; e.g. pure red 255
            // gives 76.5 + 0.5 = 77.
            const int l =
                std::min(255, static_cast<int>(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c) + 0.5));
            line[x] = qRgba(l, l, l, qAlpha(c));
        }
    }
    return out;
}

void DrawImageGrey(const QRect& rect, const QImage& image, QPainter& dc) {
    if (!image.isNull()) {
        // The grey copy is built again on every call.
        dc.drawImage(rect, GreyImage(image));
    }
}

void StretchBitmap(QPainter& dc, const QImage& bitmap, int x, int y, int width, int height) {
    if (!bitmap.isNull()) {
        dc.drawImage(QRect(x, y, width, height), bitmap);
    }
}

void DrawBitmapAt(const QPoint& point, QPainter& dc, const QImage& bitmap) {
    if (!bitmap.isNull()) {
        dc.drawImage(point, bitmap);
    }
}

QFont CreateNumberFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    font.setWeight(static_cast<QFont::Weight>(32));
    return font;
}

QPixmap CaptureUnderChild(const QPixmap& source, const CWnd& child) {
    // The child's geometry is in its parent's coordinates, which is why `source` must picture the
    // parent's client area from its top-left corner.
    const QRect where = child.Widget()->geometry();
    if (source.isNull() || !QRect(QPoint(0, 0), source.size()).intersects(where)) {
        return {};
    }
    return source.copy(where);
}
