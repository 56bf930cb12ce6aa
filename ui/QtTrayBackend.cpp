// The tray backend over QSystemTrayIcon.
#include <QSystemTrayIcon>
#include <memory>

#include "ui/TrayBackend.h"

namespace {

// The Qt icon is made on first use: making it asks the session bus whether a notifier host
// runs, a blocking round trip (or a bus start-up) that does not belong before the first window.
class QtTrayBackend : public TrayBackend {
public:
    // Checks for a tray first, so no icon is made when none exists. The result is whether show()
    // actually made the icon visible.
    bool Add(const QIcon& icon, const QString& tip) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return false;
        }
        Icon().setIcon(icon);
        Icon().setToolTip(tip);
        Icon().show();
        return Icon().isVisible();
    }
    // Makes the icon if Add has not run yet, and always reports success.
    bool SetIcon(const QIcon& icon) override {
        Icon().setIcon(icon);
        return true;
    }
    // Also makes the icon on first use. It always reports success, whether or not a message
    // appeared.
    bool ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        Icon().showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
        return true;
    }
    // Hides the icon but keeps the object and its connection, so a later Add shows the same icon
    // again.
    void Remove() override {
        if (icon_) {
            icon_->hide();
        }
    }
    // The activation lambda reads handler_ each time it fires, so a handler set before or after
    // the icon is made takes effect.
    void SetClickHandler(std::function<void(Click)> handler) override { handler_ = std::move(handler); }
    bool HostAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    // Builds the icon and connects it exactly once. Using the icon as the connection's context
    // ties the connection to the icon, which this backend owns, so `this` outlives every call.
    QSystemTrayIcon& Icon() {
        if (icon_) {
            return *icon_;
        }
        icon_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (!handler_) {
                                 return;
                             }
                             switch (reason) {
                                 case QSystemTrayIcon::Trigger:
                                     handler_(Click::Left);
                                     break;
                                 case QSystemTrayIcon::DoubleClick:
                                     handler_(Click::Double);
                                     break;
                                 case QSystemTrayIcon::Context:
                                     handler_(Click::Right);
                                     break;
                                 case QSystemTrayIcon::MiddleClick:
                                     handler_(Click::Middle);
                                     break;
                                 // Other activation reasons, such as Unknown, are ignored.
                                 default:
                                     break;
                             }
                         });
        return *icon_;
    }

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void(Click)> handler_;
};

}  // namespace

std::unique_ptr<TrayBackend> MakeQtTrayBackend() {
    return std::make_unique<QtTrayBackend>();
}
