// The recording browser view.
#include "webpages/RecordingBrowserView.h"

#include "webpages/WebAddress.h"

RecordingBrowserView::RecordingBrowserView(QWidget* parent, BrowserPolicy givenPolicy)
    : policy(std::move(givenPolicy)), widget_(new QWidget(parent)) {}

// Applies IsWebAddress, so a non-web address lands in `refused` and never in `loads`.
bool RecordingBrowserView::Navigate(const std::string& url) {
    if (!IsWebAddress(url)) {
        refused.push_back(url);
        return false;
    }
    loads.push_back(url);
    return true;
}

void RecordingBrowserView::ReadBodyHtml(std::function<void(const std::string& html)> done) {
    // Answers at once, with the body of the last FinishLoad, or empty before any.
    done(body_);
}

void RecordingBrowserView::FinishLoad(const std::string& bodyHtml, bool ok) {
    body_ = bodyHtml;
    // With no handler set, the body is still stored for ReadBodyHtml.
    if (onLoadFinished) {
        onLoadFinished(ok);
    }
}

BrowserFactory RecordingBrowserFactory(RecordingBrowsers& made) {
    // `made` is captured by reference, so it must outlive every call; each view is noted before
    // ownership passes to the caller.
    return [&made](QWidget* parent, const BrowserPolicy& policy) {
        auto view = std::make_unique<RecordingBrowserView>(parent, policy);
        made.views.push_back(view.get());
        return view;
    };
}
