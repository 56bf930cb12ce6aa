// The window part every dialog and control shares: handle, control id, message handlers, timers.
//
// A Qt widget class becomes a window by deriving from CWndImpl<QtClass>. Messages reach
// WindowProc, which runs the handlers registered with MapMessage and the named handlers
// (OnTimer, OnCommand, OnNotify, OnHScroll) that derived classes override. Notifications from a
// child (WM_COMMAND, WM_NOTIFY, WM_HSCROLL naming the child) are first offered to the child
// itself (OnChildNotify, "reflection"), then handled by the parent.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "ui/WinTypes.h"

class QEvent;

class CWnd {
public:
    explicit CWnd(QWidget* self);
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return handle_; }
    QWidget* Widget() const { return self_; }
    static CWnd* FromHandle(HWND handle);

    int GetDlgCtrlID() const { return controlId_; }
    void SetDlgCtrlID(int id) { controlId_ = id; }
    // The nearest window among the widget's ancestors, or null.
    CWnd* GetParent() const;

    // Makes this a child of the parent with the control id at the rectangle (pixels, parent's
    // client coordinates), shown unless told otherwise.
    void CreateControl(CWnd* parent, int id, const QRect& rect, bool visible = true);

    // Messages to this window (UI thread). Other threads use ::PostMessage with the handle.
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Timer `id` every `elapseMs`; replaces a running timer of the same id. Returns the id.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const { return timers_.count(id) != 0; }

    void ShowWindow(int command);
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void MoveWindow(const QRect& rect);
    // Client rectangle (0, 0, width, height) and window rectangle in screen coordinates.
    QRect GetClientRect() const;
    QRect GetWindowRect() const;
    virtual void SetWindowText(const std::string& text);
    std::string GetWindowText() const { return text_; }
    void Invalidate();

    // A handler for a message number, e.g. MapMessage(WM_SIP_NOTIFY, this, &MainFrameDlg::OnSipNotify).
    template <class T>
    void MapMessage(UINT message, T* object, LRESULT (T::*handler)(WPARAM, LPARAM)) {
        handlers_[message] = [object, handler](WPARAM w, LPARAM l) { return (object->*handler)(w, l); };
    }
    void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
        handlers_[message] = std::move(handler);
    }

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id) {}
    // WM_COMMAND: low word of wParam the control id, high word the notification, lParam its handle.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam) { return FALSE; }
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) { return FALSE; }
    virtual void OnHScroll(UINT code, UINT position, CWnd* scrollBar) {}
    // A notification this window sent to its parent, offered back to it first; true = consumed.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }
    // Text change hook for controls that paint their own text.
    virtual void OnTextChanged() {}

    // Called by CWndImpl::event; true when the event was a window message or one of our timers.
    bool HandleQtEvent(QEvent* event);
    std::string text_;

private:
    QWidget* self_;
    HWND handle_;
    int controlId_ = 0;
    std::map<UINT_PTR, int> timers_;  // our id -> Qt timer id
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers_;
};

// CWnd over a Qt widget class.
template <class QtBase>
class CWndImpl : public QtBase, public CWnd {
public:
    template <class... Args>
    explicit CWndImpl(Args&&... args) : QtBase(std::forward<Args>(args)...), CWnd(this) {}

protected:
    bool event(QEvent* e) override {
        if (HandleQtEvent(e)) {
            return true;
        }
        return QtBase::event(e);
    }
};
