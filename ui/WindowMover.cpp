// Window moves by the window system, or by following the pointer.
#include "ui/WindowMover.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowMover::Begin(QWidget& window, const QPoint& globalPos) {
    End();
    if (!window.isWindow()) {
        return false;
    }
    armed_ = true;
    offset_ = globalPos - window.frameGeometry().topLeft();
    return true;
}

bool WindowMover::Follow(QWidget& window, const QMouseEvent& event) {
    if (!(event.buttons() & Qt::LeftButton) || !(armed_ || following_)) {
        return false;
    }
    if (armed_) {
        armed_ = false;
        // A frameless window has no title bar for the window manager to grab: it asks for the
        // move itself where only the window system can move windows (Wayland). Asked at the
        // first motion, not at the press: the move starts from the pointer position the window
        // system saw last. On X11 the window follows the pointer itself instead: after a window
        // manager's move Qt never sees the button's release, and the next click would be lost.
        QWindow* handle = window.windowHandle();
        if (handle && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
            handle->startSystemMove()) {
            systemMove_ = true;
            return true;
        }
        following_ = true;
    }
    window.move(event.globalPosition().toPoint() - offset_);
    return true;
}
