// The self-submitting private page.
#include "account/FormPageOpener.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

#include "app/Log.h"
#include "platform/DesktopOpen.h"
#include "platform/WriteAll.h"

namespace {

// toHtmlEscaped covers <, >, & and the double quote. The apostrophe is added so that text stays
// inside an attribute under either quote style.
std::string HtmlEscape(const QString& text) {
    return text.toHtmlEscaped().replace('\'', "&#39;").toStdString();
}

}  // namespace

// An empty launch function is replaced, so launch_ is always callable.
FormPageOpener::FormPageOpener(Launch launch) : launch_(std::move(launch)) {
    if (!launch_) {
        launch_ = [](const std::string& path) { return platform::OpenOnDesktop(path); };
    }
}

// Removes every page this opener wrote; a failed removal is ignored.
FormPageOpener::~FormPageOpener() {
    for (const std::string& page : pages_) {
        std::remove(page.c_str());
    }
}

std::string FormPageOpener::FormPage(const std::string& url) {
    for (const unsigned char c : url) {
        // Bytes are compared as unsigned, so UTF-8 bytes above 0x7F pass, while space, control
        // characters and DEL reject the URL.
        if (c <= 0x20 || c == 0x7F) {
            return {};  // no blanks or control characters in an address handed on
        }
    }
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        return {};
    }
    QUrl action = parsed;
    action.setQuery(QString());
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quillo</title></head>\n"
        "<body onload=\"document.forms[0].submit()\">\n<form method=\"get\" action=\"" +
        HtmlEscape(action.toString(QUrl::FullyEncoded)) + "\">\n";
    // Items are fully decoded here, so only HTML escaping applies; the browser encodes them again
    // on submit.
    for (const auto& [key, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded)) {
        page +=
            "<input type=\"hidden\" name=\"" + HtmlEscape(key) + "\" value=\"" + HtmlEscape(value) + "\">\n";
    }
    page += "<noscript><input type=\"submit\" value=\"继续\"></noscript>\n</form></body></html>\n";
    return page;
}

bool FormPageOpener::Open(const std::string& url) {
    const std::string page = FormPage(url);
    if (page.empty()) {
        return false;
    }
    // The suffix length of 5 matches ".html", and mkstemps fills in the six X characters before
    // it.
    std::string path = (QDir::tempPath() + "/quillo-page-XXXXXX.html").toStdString();
    const int fd = ::mkstemps(path.data(), 5);  // created 0600
    if (fd < 0) {
        LogError("FormPageOpener::Open()", "cannot create a private page");
        return false;
    }
    // The file is closed before launch, so the browser sees the complete page. A failed write
    // removes the partial file.
    const bool written = platform::WriteAll(fd, page);
    ::close(fd);
    if (!written) {
        std::remove(path.c_str());
        return false;
    }
    // The path is recorded before launching, so the destructor removes it even when the launch
    // fails.
    pages_.push_back(path);
    return launch_(path);
}
