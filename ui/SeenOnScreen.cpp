// Visibility of a widget to the user.
#include "ui/SeenOnScreen.h"

#include <QWidget>
#include <QWindow>

bool IsSeenOnScreen(const QWidget& widget) {
    if (!widget.isVisible()) {
        return false;
    }
    // A minimised top-level window hides every widget inside it, even one that reports itself
    // visible.
    const QWidget* top = widget.window();
    if (top->isMinimized()) {
        return false;
    }
    // With no native window yet there is no exposure report, so the visible and unminimised checks
    // decide alone.
    const QWindow* handle = top->windowHandle();
    return handle == nullptr || handle->isExposed();
}
