// Docking rules of the hover pop-ups.
#include "mainwnd/PopupDocking.h"

// Example: a main window at x 100 with a 200-pixel-wide pop-up gives left 100 - 2 - 200 = -102,
// which is 20 or less, so the pop-up moves to 100 + width + 2, right of the window.
QPoint DockAccountPopup(const QRect& mainWindow, const QSize& popup, int avatarTop) {
    int left = mainWindow.x() - 2 - popup.width();
    if (left <= 20) {
        left = mainWindow.x() + mainWindow.width() + 2;
    }
    return {left, avatarTop};
}

QPoint DockWeatherPopup(const QRect& mainWindow, const QSize& popup, const QRect& workArea) {
    const int windowRight = mainWindow.x() + mainWindow.width();
    int left = windowRight - 2;
    // The work area's right edge is exclusive, so a pop-up ending exactly on it still stays on the
    // right.
    if (left + popup.width() > workArea.x() + workArea.width()) {
        left = mainWindow.x() - 2 - popup.width();
    }
    return {left, mainWindow.y() + 30};
}
