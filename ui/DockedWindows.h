// The windows that dock beside the main window (chat, SMS, tools): placed so that both stay on
// the screen (PlaceDocked), following the main window when it moves, and going and coming back
// with it (to the tray, minimised). A docked window that the user closed stays closed.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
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
    // every other window of ours on the screen (a chat, a modal dialog), inside the work area. It
    // does not follow the main window but goes to the tray and comes back with it, and it never
    // opens minimised. Asked for (the user chose it), it is shown, raised and activated, also when
    // it was minimised; where the screen has no free place it is centred on the screen and the
    // main window stays where the user put it. Unasked (it opens by itself) it takes no keyboard
    // and never covers the main window: without a free place the main window moves over for it as
    // for a docked window, when it may (SetMayMakeRoom); otherwise the window waits, shown again
    // when the main window may move (tried every few seconds) or, when the screen has no room for
    // both, when the main window comes back from the tray or the task bar.
    void ShowBeside(QWidget& window, bool asked, QWidget* above = nullptr);
    // Whether the main window may move over now for a window that opens by itself (not in a call,
    // whose hang-up button must stay where the user reaches for it). Unset, it may; never while a
    // modal box is open, which stays over the window it asks about.
    void SetMayMakeRoom(std::function<bool()> mayMakeRoom) { mayMakeRoom_ = std::move(mayMakeRoom); }
    // The user hid a window shown beside the main window: it no longer waits to come by itself.
    void Withdraw(const QWidget& window);
    // The docked windows of a main window, when it has them (for pages that know only the window
    // they sit in).
    static DockedWindows* Of(const QWidget* main);

private:
    struct Entry {
        QPointer<QWidget> window;
        int topOffset = 0;
        bool hiddenWithMain = false;
        bool beside = false;   // placed clear of the main window, does not follow it
        bool waiting = false;  // opened by itself with no place free of the main window yet
    };
    Entry* Find(const QWidget& window);
    QRect WorkArea() const;
    void Place(Entry& entry, bool mayMoveMain);
    // Places a `beside` window the user asked for clear of the others, or centred on the screen
    // without a free place.
    void PlaceBeside(QWidget& window);
    // Places a `beside` window that opens by itself clear of the main window and the others,
    // moving the main window over when it may; false when it has to wait.
    bool PlaceUnaskedBeside(QWidget& window);
    // Shows the windows that wait to open by themselves, where they can now.
    void ShowWaiting();

    QWidget& main_;
    int gap_;
    std::vector<Entry> entries_;
    bool placing_ = false;  // moving the main window here must not re-enter through Follow
    std::function<bool()> mayMakeRoom_;
    QTimer retry_;  // runs while a window waits for the main window to be free to move
};
