// Closing a session's windows.
#include "ui/SessionWindows.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

bool BelongsTo(const QWidget& window, const QWidget* owner) {
    for (const QWidget* w = &window; w; w = w->parentWidget()) {
        if (w == owner) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CloseSessionWindows(const QWidget& main, const QWidget* login) {
    // Hiding one window can end a modal dialog's loop and close others: the list is taken first,
    // and each window is looked at again when its turn comes.
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &main && window->isVisible() && !(login && BelongsTo(*window, login))) {
            const Qt::WindowType type = window->windowType();
            if (type != Qt::ToolTip && type != Qt::Desktop) {
                shown.emplace_back(window);
            }
        }
    }
    for (const QPointer<QWidget>& window : shown) {
        if (window && window->isVisible()) {
            window->hide();
        }
    }
}
