// Tray icon life and notifications.
#include "ui/CTrayNotifyIcon.h"

#include <algorithm>
#include <cwctype>

#include "ui/CWnd.h"
#include "ui/WindowRegistry.h"

// Keeps the program's tray icon through a TrayBackend and turns tray clicks into WM_TRAY_NOTIFY
// messages posted to the notify window's handle. The added_ flag gates ShowBalloon and SetIcon; a
// successful Create sets it. Create also records the menu, icon and tooltip that OnTaskbarCreated
// uses to add the icon again. TruncateUtf16 caps texts in UTF-16 code units and drops a high
// surrogate that the cut would leave alone.
QString TruncateUtf16(const std::wstring& text, int units) {
    QString s = QString::fromStdWString(text);
    if (s.size() <= units) {
        return s;
    }
    int cut = units;
    // Example: with units 3 and a surrogate pair at positions 2 and 3, cutting at 3 would keep a
    // lone high surrogate, so 2 units are kept.
    if (cut > 0 && s.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return s.left(cut);
}

CTrayNotifyIcon::CTrayNotifyIcon(std::unique_ptr<TrayBackend> backend)
    : backend_(backend ? std::move(backend) : MakeQtTrayBackend()) {}

CTrayNotifyIcon::~CTrayNotifyIcon() = default;

BOOL CTrayNotifyIcon::Create(CWnd* notifyWindow, const QIcon& icon) {
    auto menu = LoadMenuResource(137);
    // The first menu entry must have id 0 and must not be a separator; it becomes the tray popup.
    if (!menu || menu->children.empty() || menu->children.front().id != 0 ||
        menu->children.front().separator) {
        return FALSE;
    }
    menu_ = menu->children.front();
    notifyWindow_ = notifyWindow ? notifyWindow->GetSafeHwnd() : kNullHwnd;
    icon_ = icon;
    tip_ = TruncateUtf16(L"QuilloBrindle", 127);
    // The handle is captured by value, so every later click is posted to that handle rather than
    // through a window pointer.
    const HWND target = notifyWindow_;
    // A tray click is a press and a release, reported the way the shell reports them: the main
    // window acts on the press of a left click, the release of a right one.
    backend_->SetClickHandler([target](TrayBackend::Click click) {
        const auto post = [target](UINT mouse) {
            ::PostMessage(target, WM_TRAY_NOTIFY, 137, static_cast<LPARAM>(mouse));
        };
        switch (click) {
            case TrayBackend::Click::Left:
                // A left click posts a press and a release. A double click posts the double-click
                // message, then a release. A middle click posts only the release.
                post(WM_LBUTTONDOWN);
                post(WM_LBUTTONUP);
                break;
            case TrayBackend::Click::Double:
                post(WM_LBUTTONDBLCLK);
                post(WM_LBUTTONUP);
                break;
            case TrayBackend::Click::Right:
                post(WM_RBUTTONDOWN);
                post(WM_RBUTTONUP);
                break;
            case TrayBackend::Click::Middle:
                post(WM_MBUTTONUP);
                break;
        }
    });
    // A failed add leaves added_ false but keeps menu_, so a later OnTaskbarCreated tries again.
    added_ = backend_->Add(icon_, tip_);
    return added_ ? TRUE : FALSE;
}

BOOL CTrayNotifyIcon::ShowBalloon(const std::wstring& text, const std::wstring& title, UINT timeoutMs) {
    // A balloon without words would show only its title and icon.
    const bool blank = std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); });
    // An empty text counts as blank, because all_of over no characters is true.
    if (!added_ || blank) {
        return FALSE;
    }
    return backend_->ShowMessage(TruncateUtf16(title, 63), TruncateUtf16(text, 255),
                                 static_cast<int>(timeoutMs))
               ? TRUE
               : FALSE;
}

BOOL CTrayNotifyIcon::SetIcon(const QIcon& icon) {
    if (!added_) {
        return FALSE;
    }
    // Stored before the backend call, so a later re-add uses this icon even if the backend refused
    // it here.
    icon_ = icon;
    return backend_->SetIcon(icon) ? TRUE : FALSE;
}

void CTrayNotifyIcon::RemoveIcon() {
    if (added_) {
        backend_->Remove();
        added_ = false;
    }
}

void CTrayNotifyIcon::OnTaskbarCreated() {
    // menu_ is set only by a Create that passed the menu checks, so it tells whether Create got
    // that far.
    if (!menu_) {
        return;  // never created: nothing to bring back
    }
    if (added_) {
        // A held icon is removed first; added_ then reflects only the new Add.
        backend_->Remove();
        added_ = false;
    }
    added_ = backend_->Add(icon_, tip_);
}
