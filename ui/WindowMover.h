// Moves a frameless top-level window with the mouse, as a title bar would: it follows the pointer
// from the first motion after the press to the release; where only the window system may move
// windows (Wayland) the window system's own move takes over (QWindow::startSystemMove).
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class WindowMover {
public:
    // A left press on the window's grip: the move starts with the first mouse move that follows.
    // False when the widget is no window.
    bool Begin(QWidget& window, const QPoint& globalPos);
    // A mouse move while the button is held; true when the event belongs to the move.
    bool Follow(QWidget& window, const QMouseEvent& event);
    void End() {
        armed_ = false;
        following_ = false;
        systemMove_ = false;
    }

    // True from the press to the release (or, for the window system's move, until the next press).
    bool Moving() const { return armed_ || following_ || systemMove_; }
    // True when the window system took the move over.
    bool BySystem() const { return systemMove_; }

private:
    bool armed_ = false;
    bool following_ = false;
    bool systemMove_ = false;
    QPoint offset_;  // pointer position less the window's top-left corner
};
