// The tray backend over QSystemTrayIcon.
#include <QSystemTrayIcon>

#include "ui/TrayBackend.h"

namespace {

class QtTrayBackend : public TrayBackend {
public:
    QtTrayBackend() {
        QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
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
                                 default:
                                     break;
                             }
                         });
    }
    bool Add(const QIcon& icon, const QString& tip) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return false;
        }
        icon_.setIcon(icon);
        icon_.setToolTip(tip);
        icon_.show();
        return icon_.isVisible();
    }
    bool SetIcon(const QIcon& icon) override {
        icon_.setIcon(icon);
        return true;
    }
    bool ShowMessage(const QString& title, const QString& text, int timeoutMs) override {
        icon_.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
        return true;
    }
    void Remove() override { icon_.hide(); }
    void SetClickHandler(std::function<void(Click)> handler) override { handler_ = std::move(handler); }

private:
    QSystemTrayIcon icon_;
    std::function<void(Click)> handler_;
};

}  // namespace

std::unique_ptr<TrayBackend> MakeQtTrayBackend() {
    return std::make_unique<QtTrayBackend>();
}
