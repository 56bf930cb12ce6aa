// Closing a session's windows.
#include "ui/SessionWindows.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace {

constexpr char kSessionWindow[] = "quilloSessionWindow";
constexpr char kSessionMainWindow[] = "quilloSessionMainWindow";
constexpr char kSessionLive[] = "quilloSessionLive";

// Whether `window` or a window that owns it is marked.
bool IsSessionWindow(const QWidget& window) {
    for (const QWidget* w = &window; w; w = w->parentWidget()) {
        if (w->property(kSessionWindow).toBool()) {
            return true;
        }
    }
    return false;
}

bool SessionRuns() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(kSessionMainWindow).toBool() && window->property(kSessionLive).toBool()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void MarkSessionWindow(QWidget& window) {
    window.setProperty(kSessionWindow, true);
}

void MarkSessionMainWindow(QWidget& window) {
    window.setProperty(kSessionMainWindow, true);
}

void SetSessionLive(QWidget& mainWindow, bool live) {
    mainWindow.setProperty(kSessionLive, live);
}

void MarkBoxOver(QWidget& box, const QWidget* owner) {
    const bool ofSession =
        owner ? IsSessionWindow(*owner) || owner->property(kSessionMainWindow).toBool() : SessionRuns();
    if (ofSession) {
        MarkSessionWindow(box);
    }
}

void CloseSessionWindows() {
    // Hiding one window can end a modal dialog's loop and close others: the list is taken first,
    // and each window is looked at again when its turn comes.
    std::vector<QPointer<QWidget>> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && IsSessionWindow(*window)) {
            shown.emplace_back(window);
        }
    }
    for (const QPointer<QWidget>& window : shown) {
        if (window && window->isVisible()) {
            window->hide();
        }
    }
}
