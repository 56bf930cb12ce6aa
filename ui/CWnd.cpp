// Window handles, message dispatch and timers of CWnd.
#include "ui/CWnd.h"

#include <QTimerEvent>

#include "ui/WindowMessageEvent.h"
#include "ui/WindowRegistry.h"

// Gives each wrapped QWidget a registry handle and a message path in the style of Win32.
// WindowMessageEvent events and Qt timer events both enter through HandleQtEvent and go on to
// WindowProc, timers as WM_TIMER with the caller's id. WindowProc first offers command, notify and
// scroll messages to the sending child's OnChildNotify. Then it tries handlers registered for the
// message, then the virtual OnTimer, OnCommand, OnNotify and OnHScroll hooks. The handle is
// registered here and unregistered in the destructor.
CWnd::CWnd(QWidget* self) : self_(self), handle_(WindowRegistry::Register(this, self)) {}

CWnd::~CWnd() {
    WindowRegistry::Unregister(handle_);
}

CWnd* CWnd::FromHandle(HWND handle) {
    return WindowRegistry::FromHandle(handle);
}

CWnd* CWnd::GetParent() const {
    // Returns the nearest ancestor that is a CWnd, skipping plain widgets in between.
    for (QWidget* w = self_->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* window = dynamic_cast<CWnd*>(w)) {
            return window;
        }
    }
    return nullptr;
}

void CWnd::CreateControl(CWnd* parent, int id, const QRect& rect, bool visible) {
    if (parent != nullptr) {
        // A null parent keeps the widget's current parent.
        self_->setParent(parent->Widget());
    }
    controlId_ = id;
    self_->setGeometry(rect);
    self_->setVisible(visible);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(handle_, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
    // Restarting an id kills its previous Qt timer first, so one id never has two timers.
    KillTimer(id);
    const int qtId = self_->startTimer(static_cast<int>(elapseMs));
    // startTimer returns 0 on failure. The id then has no timer at all, since the old one was
    // already killed, and 0 is returned.
    if (qtId == 0) {
        return 0;
    }
    timers_[id] = qtId;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return FALSE;
    }
    self_->killTimer(it->second);
    timers_.erase(it);
    return TRUE;
}

void CWnd::ShowWindow(int command) {
    if (command == SW_HIDE) {
        self_->hide();
    } else {
        if (command == SW_SHOWNOACTIVATE) {
            // The no-activate attribute is not cleared here, so it also applies to later shows.
            self_->setAttribute(Qt::WA_ShowWithoutActivating);
        }
        self_->show();
    }
}

bool CWnd::IsWindowVisible() const {
    return self_->isVisible();
}

void CWnd::EnableWindow(bool enable) {
    self_->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const {
    return self_->isEnabled();
}

void CWnd::MoveWindow(const QRect& rect) {
    self_->setGeometry(rect);
}

QRect CWnd::GetClientRect() const {
    return QRect(0, 0, self_->width(), self_->height());
}

QRect CWnd::GetWindowRect() const {
    // In screen coordinates, unlike the client rectangle, which starts at 0,0.
    return QRect(self_->mapToGlobal(QPoint(0, 0)), self_->size());
}

void CWnd::SetWindowText(const std::string& text) {
    text_ = text;
    // Only a top-level widget gets a title, but every window stores the text and gets
    // OnTextChanged.
    if (self_->isWindow()) {
        self_->setWindowTitle(QString::fromStdString(text));
    }
    OnTextChanged();
}

void CWnd::Invalidate() {
    self_->update();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_HSCROLL || message == WM_VSCROLL) {
        // For WM_NOTIFY the sender comes from the NMHDR that lParam points to; for the other
        // messages lParam is the control's handle.
        HWND from = message == WM_NOTIFY && lParam != 0 ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom
                                                        : LParamToHwnd(lParam);
        // A message from the window itself is not reflected. A child that returns true ends
        // dispatch with its result; false lets this window handle the message too.
        CWnd* child = from != handle_ ? WindowRegistry::FromHandle(from) : nullptr;
        LRESULT reflected = 0;
        if (child != nullptr && child->OnChildNotify(message, wParam, lParam, &reflected)) {
            return reflected;
        }
    }
    auto handler = handlers_.find(message);
    if (handler != handlers_.end()) {
        // A registered handler takes the place of the built-in case for that message.
        return handler->second(wParam, lParam);
    }
    switch (message) {
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_COMMAND:
            return OnCommand(wParam, lParam);
        case WM_NOTIFY: {
            LRESULT result = 0;
            OnNotify(wParam, lParam, &result);
            return result;
        }
        case WM_HSCROLL:
            OnHScroll(LOWORD(wParam), HIWORD(wParam), WindowRegistry::FromHandle(LParamToHwnd(lParam)));
            return 0;
        case WM_CLOSE:
            // Messages without a handler or a case here return 0.
            self_->close();
            return 0;
        default:
            return 0;
    }
}

bool CWnd::HandleQtEvent(QEvent* event) {
    if (event->type() == WindowMessageEvent::EventType()) {
        auto* message = static_cast<WindowMessageEvent*>(event);
        WindowProc(message->message(), message->wParam(), message->lParam());
        return true;
    }
    if (event->type() == QEvent::Timer) {
        const int qtId = static_cast<QTimerEvent*>(event)->timerId();
        // A Qt timer id not in the map is left to Qt by returning false.
        for (const auto& [id, running] : timers_) {
            if (running == qtId) {
                WindowProc(WM_TIMER, id, 0);
                return true;
            }
        }
    }
    return false;
}
