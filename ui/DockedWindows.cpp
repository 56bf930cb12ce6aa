// Docked windows beside the main window.
#include "ui/DockedWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/DockPlacement.h"

DockedWindows::DockedWindows(QWidget& main, int gap) : main_(main), gap_(gap) {}

DockedWindows::Entry* DockedWindows::Find(const QWidget& window) {
    for (Entry& entry : entries_) {
        if (entry.window == &window) {
            return &entry;
        }
    }
    return nullptr;
}

bool DockedWindows::IsDocked(const QWidget& window) const {
    for (const Entry& entry : entries_) {
        if (entry.window == &window) {
            return true;
        }
    }
    return false;
}

QRect DockedWindows::WorkArea() const {
    QScreen* screen = main_.screen() ? main_.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void DockedWindows::Place(Entry& entry, bool mayMoveMain) {
    QWidget& window = *entry.window;
    // A window never shown yet has no frame: Qt may report it a pixel short of its contents.
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    const DockPlacement place =
        PlaceDocked(WorkArea(), main_.frameGeometry(), size, gap_, entry.topOffset, mayMoveMain);
    if (place.mainMoved) {
        placing_ = true;
        main_.move(place.main);
        placing_ = false;
    }
    window.move(place.docked);
}

void DockedWindows::Show(QWidget& window, int topOffset) {
    Entry* entry = Find(window);
    if (!entry) {
        entries_.push_back(Entry{&window, topOffset, false});
        entry = &entries_.back();
    }
    entry->topOffset = topOffset;
    entry->hiddenWithMain = false;
    // Beside where the main window is (or was, while it is away), which moves only when shown.
    Place(*entry, main_.isVisible() && !main_.isMinimized());
    window.show();
    window.raise();
}

void DockedWindows::Follow() {
    if (placing_) {
        return;
    }
    for (Entry& entry : entries_) {
        if (entry.window && entry.window->isVisible()) {
            Place(entry, false);
        }
    }
}

void DockedWindows::HideWithMain() {
    for (Entry& entry : entries_) {
        if (entry.window && entry.window->isVisible()) {
            entry.hiddenWithMain = true;
            entry.window->hide();
        }
    }
}

void DockedWindows::ShowWithMain() {
    for (Entry& entry : entries_) {
        if (entry.window && entry.hiddenWithMain) {
            entry.hiddenWithMain = false;
            Place(entry, true);
            entry.window->show();
        }
    }
}
