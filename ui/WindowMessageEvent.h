// The Qt event that carries a window message (message, wParam, lParam) to a window.
#pragma once

#include <QEvent>

#include "ui/WinTypes.h"

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

    static QEvent::Type EventType();

    UINT message() const { return message_; }
    WPARAM wParam() const { return wParam_; }
    LPARAM lParam() const { return lParam_; }

private:
    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
};
