// The main window's web pages.
#include "webpages/WebPageWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ui/DockedWindows.h"
#include "ui/ShowWithoutFocus.h"
#include "webpages/WebAddress.h"

WebPageWindows::WebPageWindows(std::function<std::string()> siteBase, QWidget* anchor)
    : siteBase_(std::move(siteBase)), anchor_(anchor) {}

WebPageWindows::~WebPageWindows() = default;

CToolsDlg& WebPageWindows::Tools() {
    if (!tools_) {
        tools_ = std::make_unique<CToolsDlg>(siteBase_());
    }
    return *tools_;
}

CIndexDlg& WebPageWindows::Community() {
    if (!community_) {
        community_ = std::make_unique<CIndexDlg>(siteBase_());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            community_->move(screen->availableGeometry().center() - community_->rect().center());
        }
    }
    return *community_;
}

void WebPageWindows::OpenToolsUrl(const std::string& url) {
    Tools().NavigateTo(url);
}

void WebPageWindows::ShowToolsPage(bool show) {
    if (!show) {
        if (tools_) {
            tools_->hide();
        }
        return;
    }
    CToolsDlg& page = Tools();
    if (showDocked_) {
        showDocked_(page);
        return;
    }
    if (anchor_ && !page.isVisible()) {
        // Beside the main window (the lower area's pages are too narrow for it): on its right,
        // or on its left when the screen ends there, and always on the screen.
        const QRect main = anchor_->frameGeometry();
        QPoint at = main.topRight() + QPoint(4, 0);
        if (QScreen* screen = anchor_->screen()) {
            const QRect free = screen->availableGeometry();
            if (at.x() + page.width() > free.right()) {
                at.setX(main.left() - 4 - page.width());
            }
            at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - page.width())));
            at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - page.height())));
        }
        page.move(at);
    }
    page.show();
    page.raise();
}

void WebPageWindows::SetCommunityPageUrl(const std::string& account, const std::string& city,
                                         const std::string& weather) {
    Community().SetPageUrl(account, city, weather);
}

void WebPageWindows::ShowCommunityPage(bool show, bool asked) {
    if (!show) {
        if (community_) {
            community_->hide();
            if (DockedWindows* docks = DockedWindows::Of(anchor_)) {
                docks->Withdraw(*community_);  // nor does it come by itself later
            }
        }
        return;
    }
    CIndexDlg& page = Community();
    // Shown already (minimised too), it gets no new showing that would load it again.
    const bool wasShown = page.isVisible();
    if (DockedWindows* docks = DockedWindows::Of(anchor_)) {
        // Beside where the main window is now, clear of the windows the user has open.
        docks->ShowBeside(page, asked);
    } else if (asked) {
        ShowWithFocus(page);
    } else {
        ShowWithoutFocus(page, nullptr, anchor_);
    }
    if (wasShown) {
        page.ShowAgain();
    }
}

bool IsUsableChannelUrl(const std::string& url) {
    return IsWebAddress(url);
}
