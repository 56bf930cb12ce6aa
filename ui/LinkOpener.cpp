// Scheme check and hand-over to the desktop.
#include "ui/LinkOpener.h"

#include <QDesktopServices>

namespace {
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
    return QDesktopServices::openUrl(url);
}

void SetLinkOpenerForTesting(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}
