// Window showing with and without activation.
#include "ui/ShowWithoutFocus.h"

#include <QScreen>
#include <QWidget>

#include "ui/DockPlacement.h"

void ShowWithoutFocus(QWidget& window, QWidget* above, const QWidget* clearOf) {
    if (clearOf && clearOf->isVisible() && window.frameGeometry().intersects(clearOf->frameGeometry())) {
        if (const QScreen* screen = clearOf->screen()) {
            const QRect main = clearOf->frameGeometry();
            const DockPlacement place =
                PlaceDocked(screen->availableGeometry(), main, window.frameGeometry().size(), 4, 0, false);
            window.move(place.docked);
        }
    }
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
