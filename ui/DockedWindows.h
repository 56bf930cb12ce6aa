// The windows that dock beside the main window (chat, SMS, tools): placed so that both stay on
// the screen (PlaceDocked), following the main window when it moves, and going and coming back
// with it (to the tray, minimised). A docked window that the user closed stays closed.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class DockedWindows {
public:
    // `gap`: pixels between the main window and a docked one.
    explicit DockedWindows(QWidget& main, int gap = 2);

    // Places `window` beside the main window, `topOffset` below its top, moving the main window
    // over when the two need it, and shows it. The window docks from now on.
    void Show(QWidget& window, int topOffset = 0);
    // The main window moved: every shown docked window follows; the main window stays put.
    void Follow();
    // The main window goes away: the docked windows that show are hidden and remembered.
    void HideWithMain();
    // The main window is back: the remembered windows show again beside it.
    void ShowWithMain();
    bool IsDocked(const QWidget& window) const;

private:
    struct Entry {
        QPointer<QWidget> window;
        int topOffset = 0;
        bool hiddenWithMain = false;
    };
    Entry* Find(const QWidget& window);
    QRect WorkArea() const;
    void Place(Entry& entry, bool mayMoveMain);

    QWidget& main_;
    int gap_;
    std::vector<Entry> entries_;
    bool placing_ = false;  // moving the main window here must not re-enter through Follow
};
