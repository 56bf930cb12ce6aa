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
    ~DockedWindows();
    DockedWindows(const DockedWindows&) = delete;
    DockedWindows& operator=(const DockedWindows&) = delete;

    // Places `window` beside the main window, `topOffset` below its top, moving the main window
    // over when the two need it, and shows it. The window docks from now on.
    void Show(QWidget& window, int topOffset = 0);
    // The main window moved: every shown docked window follows; the main window stays put.
    void Follow();
    // The main window goes away: the docked windows that show are hidden and remembered.
    void HideWithMain();
    // The main window is back: the remembered windows show again beside it.
    void ShowWithMain();
    // The session ends (back to the login dialog): every window hides and none comes back with
    // the main window.
    void CloseAll();
    bool IsDocked(const QWidget& window) const;

    // Shows a window that belongs beside the main window without docking to it (the
    // suggestions, the community page): placed where the main window is now, clear of it and of
    // every other window of ours on the screen (a chat, a modal dialog), inside the work area;
    // where the screen has no such place, centred on it. The main window never moves for it, and
    // it never opens minimised. The window does not follow the main window but goes to the tray
    // and comes back with it. Unasked (it opens by itself) it takes no keyboard; asked, it is
    // shown, raised and activated, also when it was minimised.
    void ShowBeside(QWidget& window, bool asked, QWidget* above = nullptr);
    // The docked windows of a main window, when it has them (for pages that know only the window
    // they sit in).
    static DockedWindows* Of(const QWidget* main);

private:
    struct Entry {
        QPointer<QWidget> window;
        int topOffset = 0;
        bool hiddenWithMain = false;
        bool beside = false;  // placed clear of the main window, does not follow it
    };
    Entry* Find(const QWidget& window);
    QRect WorkArea() const;
    void Place(Entry& entry, bool mayMoveMain);
    // Places a `beside` window clear of the others, or centred on the screen without a free place.
    void PlaceBeside(QWidget& window);

    QWidget& main_;
    int gap_;
    std::vector<Entry> entries_;
    bool placing_ = false;  // moving the main window here must not re-enter through Follow
};
