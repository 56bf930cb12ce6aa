// A double buffer for one painting pass: draw into it, and it reaches the target in one copy.
//
// Qt widgets are double-buffered already; the controls still compose through this class where
// the drawing reads back what it drew (backgrounds under pictures). Over a printing or PDF
// device it draws straight onto the target and copies nothing.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <optional>

class CMemDC {
public:
    // `rect` in the target's coordinates (all zeros = the target's clip or device rectangle);
    // with copyBackground the target's present pixels are copied in first (widget targets).
    CMemDC(QPainter& target, const QRect& rect = QRect(), bool copyBackground = false);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The painter to draw with, in the target's coordinates.
    QPainter& dc() { return drawsInMemory_ ? *memory_ : target_; }
    bool DrawsInMemory() const { return drawsInMemory_; }
    const QRect& Rect() const { return rect_; }

private:
    QPainter& target_;
    QRect rect_;
    bool drawsInMemory_;
    QPixmap pixmap_;
    std::optional<QPainter> memory_;
};
