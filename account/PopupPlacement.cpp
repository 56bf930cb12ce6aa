// Pop-up placement beside the main window.
#include "account/PopupPlacement.h"

// right() is left + width − 1, hence the +1. With the main window at left 300 and a popup 200
// wide, left = 98 and the popup stays; at left 100 it would be −102, so it moves to the right
// side.
QPoint AccountPopupPosition(const QRect& mainWindow, const QSize& popup, int top) {
    int left = mainWindow.left() - 2 - popup.width();
    if (left <= 20) {
        left = mainWindow.right() + 1 + 2;
    }
    return {left, top};
}

QPoint WeatherPopupPosition(const QRect& mainWindow, const QSize& popup, const QRect& workArea) {
    int left = mainWindow.right() + 1 - 2;
    // right() + 1 is the work area's first column past its edge.
    if (left + popup.width() > workArea.right() + 1) {
        left = mainWindow.left() - 2 - popup.width();
    }
    return {left, mainWindow.top() + 30};
}

QRect NoticePlacement(const QRect& noticeArea) {
    return noticeArea;
}

bool PointerStillInside(const QRect& popup, const QPoint& pointer) {
    // Only the width and height shrink, so the top and left edges count fully.
    const QRect inner(popup.topLeft(), QSize(popup.width() - 3, popup.height() - 3));
    return inner.contains(pointer);
}
