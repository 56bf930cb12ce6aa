// The notification-area icon itself, behind an interface: the Qt tray where a tray host exists,
// a fake in tests (there is no tray under the offscreen platform).
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class TrayBackend {
public:
    enum class Click { Left, Double, Right, Middle };
    virtual ~TrayBackend() = default;
    // Shows the icon; false when no tray is available.
    virtual bool Add(const QIcon& icon, const QString& tip) = 0;
    virtual bool SetIcon(const QIcon& icon) = 0;
    virtual bool ShowMessage(const QString& title, const QString& text, int timeoutMs) = 0;
    virtual void Remove() = 0;
    virtual void SetClickHandler(std::function<void(Click)> handler) = 0;
    // Whether a tray host runs now (it may end, or come later, while the program runs).
    virtual bool HostAvailable() const { return true; }
};

// QSystemTrayIcon.
std::unique_ptr<TrayBackend> MakeQtTrayBackend();
