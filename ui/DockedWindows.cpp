// Docked windows beside the main window.
#include "ui/DockedWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ui/ClearPlacement.h"
#include "ui/DockPlacement.h"
#include "ui/ShowWithoutFocus.h"

namespace {

// Every main window's docked windows (UI thread only).
std::vector<DockedWindows*>& AllDocks() {
    static std::vector<DockedWindows*> all;
    return all;
}

// The frames of the windows of ours that the user sees, besides `window`, `main` and `besides`.
std::vector<QRect> WindowsOnScreen(const QWidget& window, const QWidget& main,
                                   const std::vector<const QWidget*>& besides = {}) {
    std::vector<QRect> shown;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || other == &main || !other->isVisible() || other->isMinimized() ||
            std::find(besides.begin(), besides.end(), other) != besides.end()) {
            continue;
        }
        const Qt::WindowType type = other->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) {
            continue;  // a menu or a tooltip closes by itself
        }
        shown.push_back(other->frameGeometry());
    }
    return shown;
}

// How often a window that waits for the main window to be free to move tries again.
constexpr int kRetryMs = 2000;

}  // namespace

DockedWindows::DockedWindows(QWidget& main, int gap) : main_(main), gap_(gap) {
    AllDocks().push_back(this);
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    QObject::connect(&retry_, &QTimer::timeout, [this] { ShowWaiting(); });
}

DockedWindows::~DockedWindows() {
    auto& docks = AllDocks();
    docks.erase(std::remove(docks.begin(), docks.end(), this), docks.end());
}

DockedWindows* DockedWindows::Of(const QWidget* main) {
    for (DockedWindows* docks : AllDocks()) {
        if (&docks->main_ == main) {
            return docks;
        }
    }
    return nullptr;
}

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
        if (entry.window && entry.window->isVisible() && !entry.beside) {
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
        if (entry.window && (entry.hiddenWithMain || entry.waiting)) {
            entry.hiddenWithMain = false;
            if (entry.beside) {
                // Back where the main window is now, and again clear of the others.
                ShowBeside(*entry.window, false);
                continue;
            }
            Place(entry, true);
            entry.window->show();
        }
    }
}

void DockedWindows::CloseAll() {
    retry_.stop();
    for (Entry& entry : entries_) {
        entry.hiddenWithMain = false;
        entry.waiting = false;
        if (entry.window && entry.window->isVisible()) {
            entry.window->hide();
        }
    }
}

void DockedWindows::PlaceBeside(QWidget& window) {
    const QRect main = main_.frameGeometry();
    // A window never shown yet has no frame: Qt may report it a pixel short of its contents.
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    const std::vector<QRect> others = WindowsOnScreen(window, main_);
    if (const std::optional<QPoint> at = PlaceClear(WorkArea(), main, size, others, gap_)) {
        window.move(*at);
        return;
    }
    // No free place (a centred main window on a 1280-pixel screen leaves too little either
    // side): centred on the screen, where the user sees it. The main window stays where the user
    // put it, and the page keeps clear of its title bar's buttons.
    window.move(CentreOver(WorkArea(), WorkArea(), size));
}

bool DockedWindows::PlaceUnaskedBeside(QWidget& window) {
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    // The docked windows go wherever the main window goes; every other window stays put.
    std::vector<DockedFollower> followers;
    std::vector<const QWidget*> docked;
    for (const Entry& entry : entries_) {
        if (entry.window && !entry.beside && entry.window != &window && entry.window->isVisible() &&
            !entry.window->isMinimized()) {
            followers.push_back(DockedFollower{entry.window->frameGeometry(), entry.topOffset});
            docked.push_back(entry.window);
        }
    }
    const std::vector<QRect> keepClear = WindowsOnScreen(window, main_, docked);
    // A modal box stays over the window it asks about.
    const bool mayMoveMain =
        QApplication::activeModalWidget() == nullptr && (!mayMakeRoom_ || mayMakeRoom_());
    const std::optional<UnaskedPlacement> place =
        PlaceUnasked(WorkArea(), main_.frameGeometry(), size, keepClear, followers, gap_, mayMoveMain);
    if (!place) {
        if (!mayMoveMain) {
            retry_.start();  // the main window may be free to move soon (the call or the box ends)
        }
        return false;
    }
    if (place->main != main_.frameGeometry().topLeft()) {
        placing_ = true;
        main_.move(place->main);
        placing_ = false;
        Follow();
    }
    window.move(place->window);
    return true;
}

void DockedWindows::ShowWaiting() {
    for (Entry& entry : entries_) {
        if (entry.window && entry.waiting) {
            ShowBeside(*entry.window, false);
        }
    }
}

void DockedWindows::Withdraw(const QWidget& window) {
    if (Entry* entry = Find(window)) {
        entry->waiting = false;
        entry->hiddenWithMain = false;
    }
}

void DockedWindows::ShowBeside(QWidget& window, bool asked, QWidget* above) {
    Entry* entry = Find(window);
    if (!entry) {
        entries_.push_back(Entry{&window, 0, false, true});
        entry = &entries_.back();
    }
    entry->beside = true;
    if (above && window.parentWidget() != above) {
        // A window of `above` (the window manager keeps it in front of it); set before placing,
        // since a new parent hides the window.
        window.setParent(above, window.windowFlags() | Qt::Window);
    }
    entry->waiting = false;
    if (!main_.isVisible() || main_.isMinimized()) {
        // The main window is away (in the tray, minimised): the window waits to come back with it.
        entry->hiddenWithMain = !asked;
        if (!asked) {
            return;
        }
    }
    entry->hiddenWithMain = false;
    if (!window.isVisible() || window.isMinimized()) {
        if (asked) {
            PlaceBeside(window);
        } else if (!PlaceUnaskedBeside(window)) {
            entry->waiting = true;
            return;
        }
    }
    // Never minimised: a window there is one the user does not find without a task bar.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (asked) {
        ShowWithFocus(window);
    } else {
        ShowWithoutFocus(window, above);
    }
}
