// Drawing routines the controls and dialogs share (pictures from resources, centred, stretched
// and grey drawing, whole-bitmap copies, the number font, handing a parent's pixels to a child).
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include "ui/ResourceModule.h"

class CWnd;

// PNG `id` of the module into `out`; false (and `out` untouched) when it cannot be loaded.
bool LoadImageFromResource(const ResourceModule& module, int id, QImage& out);
void DrawImageAt(const QImage& image, QPainter& dc, int x, int y);
// Natural size; centred in the rectangle when smaller than it, else at its left (top) edge.
void DrawImageCentered(const QRect& rect, QPainter& dc, const QImage& image);
void DrawImageInRect(const QRect& rect, const QImage& image, QPainter& dc);
// Stretched into the rectangle with every pixel turned into its luminance
// (0.3 R + 0.59 G + 0.11 B), alpha kept.
void DrawImageGrey(const QRect& rect, const QImage& image, QPainter& dc);
QImage GreyImage(const QImage& image);
void StretchBitmap(QPainter& dc, const QImage& bitmap, int x, int y, int width, int height);
// Nothing for a null bitmap.
void DrawBitmapAt(const QPoint& point, QPainter& dc, const QImage& bitmap);
// "Arial", 24 px, weight 32 (very thin).
QFont CreateNumberFont();
// The pixels of `source` (a picture of the parent's client area) under the child, or a null
// pixmap when the child lies outside it.
QPixmap CaptureUnderChild(const QPixmap& source, const CWnd& child);
