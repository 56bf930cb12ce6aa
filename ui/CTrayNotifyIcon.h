// The program's icon in the notification area: tooltip, balloon tips, icon changes, and mouse
// notifications to the main window as WM_TRAY_NOTIFY (wParam 137, lParam the mouse message).
//
//   not added --Create ok--> added --RemoveIcon / failed re-add--> not added
#pragma once

#include <QIcon>
#include <memory>
#include <optional>
#include <string>

#include "ui/MenuResource.h"
#include "ui/TrayBackend.h"
#include "ui/WinTypes.h"

class CWnd;

inline constexpr UINT WM_TRAY_NOTIFY = WM_USER + 10;

class CTrayNotifyIcon {
public:
    // The Qt tray unless a backend is given.
    explicit CTrayNotifyIcon(std::unique_ptr<TrayBackend> backend = nullptr);
    ~CTrayNotifyIcon();

    // Loads menu 137 (FALSE without it or its first popup), then adds the icon with the tooltip
    // "QuilloBrindle". Returns whether the icon was added.
    BOOL Create(CWnd* notifyWindow, const QIcon& icon);
    // FALSE when not added; the text is cut to 255 UTF-16 units, the title to 63.
    // FALSE without showing anything for a text that is empty or only blanks.
    BOOL ShowBalloon(const std::wstring& text, const std::wstring& title, UINT timeoutMs);
    BOOL SetIcon(const QIcon& icon);
    void RemoveIcon();
    // The taskbar came back: the icon is removed and added again with the last icon and tooltip.
    void OnTaskbarCreated();

    bool IsAdded() const { return added_; }
    // True when the icon shows in a tray host now, so that a window hidden to the tray can be
    // found again there.
    bool CanHold() const { return added_ && backend_->HostAvailable(); }
    const QIcon& CurrentIcon() const { return icon_; }
    const QString& ToolTip() const { return tip_; }
    // The tray menu's first popup (the main window shows it on a right click).
    const std::optional<MenuItem>& Menu() const { return menu_; }
    int DefaultItem() const { return 0; }

private:
    std::unique_ptr<TrayBackend> backend_;
    bool added_ = false;
    HWND notifyWindow_ = kNullHwnd;
    QIcon icon_;
    QString tip_;
    std::optional<MenuItem> menu_;
};

// Cuts a wide text to at most `units` UTF-16 code units without splitting a pair.
QString TruncateUtf16(const std::wstring& text, int units);
