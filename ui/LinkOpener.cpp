// Scheme check, hand-over to the desktop, and the box that says when it failed.
#include "ui/LinkOpener.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "platform/DesktopOpen.h"

namespace {
// Empty until SetLinkOpenerForTesting gives it a function; while it is empty, OpenLink hands links
// to the desktop.
std::function<bool(const QUrl&)>& Opener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
}  // namespace

bool OpenLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto"))) {
        return false;
    }
    if (Opener()) {
        return Opener()(url);
    }
    // The link goes out as fully encoded text, so spaces and non-ASCII characters reach the
    // desktop percent-encoded.
    return platform::OpenOnDesktop(url.toString(QUrl::FullyEncoded).toStdString());
}

void SetLinkOpenerForTesting(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}

std::string DesktopOpenFailureText(const std::string& target) {
    // rfind at position 0 is a prefix test. It is case-sensitive, so "MAILTO:x" gets the browser
    // text.
    if (target.rfind("mailto:", 0) == 0) {
        return "无法发送邮件：没有找到可以打开邮件地址的程序。请安装邮件程序后重试。";
    }
    return "无法打开网页：没有找到可以打开链接的浏览器。请安装网页浏览器后重试。";
}

DesktopOpenFailureBox::DesktopOpenFailureBox() {
    // Replaces whatever report was set before. The report only posts the box to the application
    // object and returns without waiting for it.
    platform::SetDesktopOpenFailureReport([](const std::string& target) {
        // The address may carry the user's credentials in its query: the log gets its start only.
        LogError("OpenOnDesktop()", "The desktop could not open " + target.substr(0, target.find('?')));
        // Without an application object there is no event loop to show a box, so the failure only
        // reaches the log.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        // The text is built now and captured by value, so the queued call does not depend on
        // `target` still existing.
        const std::string text = DesktopOpenFailureText(target);
        QMetaObject::invokeMethod(
            app, [text] { ShowMessageBox(text, "Quillo", MB_OK | MB_ICONWARNING); }, Qt::QueuedConnection);
    });
}

// Clears the report set by the constructor.
DesktopOpenFailureBox::~DesktopOpenFailureBox() {
    platform::SetDesktopOpenFailureReport(nullptr);
}
