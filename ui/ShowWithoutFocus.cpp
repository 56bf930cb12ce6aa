// Window showing with and without activation.
#include "ui/ShowWithoutFocus.h"

#include <QWidget>

void ShowWithoutFocus(QWidget& window, QWidget* above) {
    if (above && window.parentWidget() != above) {
        window.setParent(above, window.windowFlags() | Qt::Window);
    }
    // Qt then marks the window for the window manager as one the user did not ask for (on X11 a
    // user time of 0), so that it is not given the focus.
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.show();
    window.raise();
}

void ShowWithFocus(QWidget& window) {
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}
