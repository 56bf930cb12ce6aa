// Balloon notices: a short text in a balloon pointing at a spot of the screen (as a rule the
// centre of a control), gone by itself.
//
// A notice lives on the UI thread as a small top-level window that never takes the focus. It
// ends when it is clicked, after about 10 s of being visible (334 ticks of 30 ms), when the user
// turns to something else (the focus, active or grabbing window of the program changes), on a
// close request, or at once when its text is empty or its window cannot be made.
#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <optional>
#include <string>

#include "ui/WinTypes.h"

// Every open notice ends at its next tick while this is set; ShowBalloonMsg clears it.
extern std::atomic<bool> g_closeBalloon;

class CBalloonMsgWnd : public QWidget {
public:
    CBalloonMsgWnd(std::string text, int icon, std::optional<QPoint> point);

    void RequestClose() { closeRequested_ = true; }
    int VisibleTicks() const { return visibleTicks_; }
    const std::string& Text() const { return text_; }
    int Icon() const { return icon_; }
    // The screen point the stem points at (the cursor's position when none was given).
    QPoint Point() const { return point_; }
    // One 30 ms tick (the timer calls it; tests may too); ends the notice when a rule says so.
    void Tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct GuiState {
        QWidget* focus = nullptr;
        QWidget* active = nullptr;
        QWidget* grabber = nullptr;
        bool operator!=(const GuiState& o) const {
            return focus != o.focus || active != o.active || grabber != o.grabber;
        }
    };
    static GuiState CurrentGuiState();
    void End();

    std::string text_;
    int icon_;
    QPoint point_;
    int visibleTicks_ = 0;
    int timerId_ = 0;
    bool closeRequested_ = false;
    bool ended_ = false;
    bool haveSnapshot_ = false;
    GuiState snapshot_;
};

// Shows a notice (icon: 0 none, 1 information, 2 warning, 3 error) pointing at the screen point
// (the cursor when null). UI thread only (checked in debug builds): a worker hands the call to
// the UI thread through the core's mailbox. Returns at once.
void ShowBalloonMsg(const std::string& text, const QPoint* point, int icon);
// Pointing at the centre of the window's rectangle ((left + right) / 2, (top + bottom) / 2),
// or without a point when the handle names no window.
void ShowBalloonMsgAtWindow(const std::string& text, HWND window, int icon);
// The notices open now (UI thread).
QList<CBalloonMsgWnd*> OpenBalloons();
