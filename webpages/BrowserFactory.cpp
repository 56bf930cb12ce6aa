// Making browser views over the page host.
#include "webpages/BrowserFactory.h"

#include <QFileInfo>

#include "app/Log.h"
#include "webpages/HostedBrowserView.h"
#include "webpages/PageHostClient.h"

namespace {

// The test factory, empty until SetBrowserFactory sets one; a function-local static, made on first
// use.
BrowserFactory& Override() {
    static BrowserFactory factory;
    return factory;
}

// Why the last real creation failed; a successful one clears it, and it is kept until then for
// BrowserUnavailableReason.
std::string& Problem() {
    static std::string problem;
    return problem;
}

}  // namespace

std::unique_ptr<BrowserView> CreateBrowserView(QWidget* parent, const BrowserPolicy& policy) {
    // A set factory decides alone, and Problem is left as it was.
    if (Override()) {
        return Override()(parent, policy);
    }
    const std::string host = PageHostClient::HostPath();
    // A missing host and a non-executable one both give null.
    if (!QFileInfo(QString::fromStdString(host)).isExecutable()) {
        Problem() = host + " was not found beside the program";
        LogError("CreateBrowserView()", "no embedded browser: " + Problem());
        return nullptr;
    }
    Problem().clear();
    return std::make_unique<HostedBrowserView>(parent, policy);
}

void SetBrowserFactory(BrowserFactory factory) {
    Override() = std::move(factory);
}

bool IsPageHostStarted() {
    return PageHostClient::EverStarted();
}

std::string BrowserUnavailableReason() {
    return Problem();
}
