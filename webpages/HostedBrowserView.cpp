// The browser view over the page host.
#include "webpages/HostedBrowserView.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/Log.h"
#include "webpages/PageHostClient.h"
#include "webpages/WebAddress.h"

using pagehost::Message;
using pagehost::MessageType;

namespace {

// A link longer than this is no link the desktop's browser is given.
constexpr std::size_t kMaxOutsideUrl = 8192;

}  // namespace

// The widget the windows place: white until the host's window is taken into it, and the one that
// tells the view when it shows and hides. A window minimised or restored (a spontaneous hide or
// show) keeps its page.
class HostedBrowserView::Area : public QWidget {
public:
    Area(QWidget* parent, HostedBrowserView& view) : QWidget(parent), view_(&view) {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous() && view_ != nullptr) {
            view_->Shown();
        }
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (!event->spontaneous() && view_ != nullptr) {
            view_->Hidden();
        }
    }

public:
    // The view goes: nothing more is told it.
    void Detach() { view_ = nullptr; }

private:
    HostedBrowserView* view_;
};

HostedBrowserView::HostedBrowserView(QWidget* parent, const BrowserPolicy& policy)
    : policy_(policy), area_(new Area(parent, *this)) {
    id_ = PageHostClient::Instance().Register(this);
}

HostedBrowserView::~HostedBrowserView() {
    requests_.clear();
    DropWindow();
    PageHostClient::Instance().Unregister(id_);
    open_ = false;
    if (area_) {
        static_cast<Area*>(area_.data())->Detach();
        delete area_.data();
    }
}

bool HostedBrowserView::Navigate(const std::string& url) {
    if (!IsWebAddress(url)) {
        return false;
    }
    lastUrl_ = url;
    reloadOnShow_ = false;
    if (open_) {
        Message navigate{MessageType::e_navigate, id_};
        navigate.text = url;
        PageHostClient::Instance().Send(navigate);
        return true;
    }
    navigatePending_ = true;
    if (area_ && area_->isVisible()) {
        // Shown, but off the host: its host ended under it or could not start. Asked to load, the
        // page goes to a host again (a new one when none runs).
        Shown();
    }
    return true;
}

void HostedBrowserView::ReadBodyHtml(std::function<void(const std::string& html)> done) {
    Request(false, {}, std::move(done));
}

void HostedBrowserView::RunScript(const std::string& script,
                                  std::function<void(const std::string& result)> done) {
    Request(true, script, std::move(done));
}

void HostedBrowserView::Request(bool script, const std::string& text,
                                std::function<void(const std::string&)> done) {
    if (!open_) {
        // No page: empty, as promised, but never inside the caller's own call.
        QTimer::singleShot(0, area_, [done = std::move(done)] { done({}); });
        return;
    }
    const std::uint32_t request = nextRequest_++;
    requests_[request] = std::move(done);
    Message message{script ? MessageType::e_run_script : MessageType::e_read_body, id_, request};
    message.text = text;
    PageHostClient::Instance().Send(message);
}

void HostedBrowserView::Shown() {
    if (open_) {
        return;
    }
    Message open{MessageType::e_open, id_};
    open.number = (policy_.confineToFirstHost ? pagehost::kConfineToFirstHost : 0) |
                  (policy_.scrollBars ? pagehost::kScrollBars : 0) |
                  (policy_.openOutside ? pagehost::kOpenOutside : 0);
    open.width = static_cast<std::uint32_t>(std::max(1, area_->width()));
    open.height = static_cast<std::uint32_t>(std::max(1, area_->height()));
    if (!PageHostClient::Instance().Open(id_, open)) {
        if (onUnavailable) {
            onUnavailable();
        }
        return;
    }
    open_ = true;
    if (navigatePending_) {
        navigatePending_ = false;
        Navigate(lastUrl_);
    } else if (reloadOnShow_) {
        // Shown again: the page is loaded anew, unless the window loads one itself right after
        // showing it (as the page windows do).
        QTimer::singleShot(0, area_, [this] {
            if (reloadOnShow_) {
                Navigate(lastUrl_);
            }
        });
    }
}

void HostedBrowserView::Hidden() {
    if (!open_) {
        return;
    }
    DropWindow();
    open_ = false;
    reloadOnShow_ = !lastUrl_.empty();
    PageHostClient::Instance().Close(id_);
    AnswerAllEmpty();
}

void HostedBrowserView::DropWindow() {
    if (hostWindow_) {
        // Out of this window before it goes: the host's window must outlive the host's use of it,
        // and an X window dies with its parent. Hidden first, so that nothing shows it on the desktop.
        hostWindow_->hide();
        hostWindow_->setParent(nullptr);
    }
    delete container_.data();
    ForgetWindow();
}

void HostedBrowserView::ForgetWindow() {
    // The X server hands a new host the ids of one that has gone: a window it announces may have
    // the id the last one had, and must be taken in all the same. Our wrapper of a window of
    // another process never destroys that window.
    if (hostWindow_) {
        hostWindow_->deleteLater();
    }
    hostWindow_ = nullptr;
}

void HostedBrowserView::AnswerAllEmpty() {
    auto pending = std::move(requests_);
    requests_.clear();
    for (auto& [request, done] : pending) {
        QTimer::singleShot(0, area_, [done = std::move(done)] { done({}); });
    }
}

void HostedBrowserView::HostOpened(std::uint64_t window) {
    if (window == 0 || !area_ || (hostWindow_ && hostWindow_->winId() == static_cast<WId>(window))) {
        return;
    }
    // The host made its window anew (the old one is gone with its contents): the new one replaces it.
    delete container_.data();
    hostWindow_ = QWindow::fromWinId(static_cast<WId>(window));
    if (!hostWindow_) {
        return;
    }
    container_ = QWidget::createWindowContainer(hostWindow_, area_);
    area_->layout()->addWidget(container_);
    container_->show();
}

void HostedBrowserView::HostLoadFinished(bool ok) {
    if (onLoadFinished) {
        onLoadFinished(ok);
    }
}

void HostedBrowserView::HostAnswer(std::uint32_t request, const std::string& text) {
    const auto found = requests_.find(request);
    if (found == requests_.end()) {
        return;
    }
    auto done = std::move(found->second);
    requests_.erase(found);
    done(text);
}

void HostedBrowserView::HostOpenOutside(const std::string& url) {
    // The host decided the link leaves a confined page; only such a view asks, and only for a web
    // address.
    if (!policy_.openOutside || url.size() > kMaxOutsideUrl || !IsWebAddress(url)) {
        return;
    }
    policy_.openOutside(url);
}

void HostedBrowserView::HostLost() {
    // The host's window went with it.
    delete container_.data();
    ForgetWindow();
    open_ = false;
    reloadOnShow_ = !lastUrl_.empty();
    AnswerAllEmpty();
    if (onUnavailable) {
        onUnavailable();
    }
}
