// The tools page.
#include "webpages/CToolsDlg.h"

#include <QShowEvent>

#include "core/account/PageAddresses.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"

namespace {

const QRect kDialogRect(0, 0, 398, 301);
const QRect kBrowserRect(1, 3, 385, 284);
// The close button's band above the browser (pixels).
constexpr int kCloseBand = 22;

}  // namespace

CToolsDlg::CToolsDlg(std::string siteBase, QWidget* parent)
    : CBitmapDialog(235, parent),
      siteBase_(std::move(siteBase)),
      unavailable_(*this, QString::fromUtf8("无法显示工具页面：内置浏览器不可用。")) {
    MarkSessionWindow(*this);
    resize(MapDialogRect(kDialogRect).size());
}

CToolsDlg::~CToolsDlg() = default;

BOOL CToolsDlg::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    SetBitmap(247);
    setWindowTitle(QString::fromUtf8("工具"));
    // The dark cross of the light windows (the white one of the title bands would not show here).
    closeButton_.CreateControl(this, 1004, QRect(width() - 22, 2, 18, 18));
    closeButton_.SetImages(3050, 3050, 3050, SkinModule());
    closeButton_.SetToolTipText("关闭");
    return TRUE;
}

BOOL CToolsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == 1004) {
        hide();
        return TRUE;
    }
    return CBitmapDialog::OnCommand(wParam, lParam);
}

QRect CToolsDlg::BrowserRect() const {
    QRect browser = MapDialogRect(kBrowserRect);
    browser.moveTop(kCloseBand);
    return browser.intersected(rect());
}

void CToolsDlg::NavigateTo(const std::string& address) {
    address_ = ToolsPageUrl(siteBase_, address);
    if (browser_) {
        Load();
    }
}

void CToolsDlg::Load() {
    // A tab selected again also brings back a page whose browser ended under it.
    unavailable_.Hide();
    // An address that is not an http(s) page (none yet, or one a channel named badly) loads nothing.
    browser_->Navigate(address_);
}

void CToolsDlg::showEvent(QShowEvent* event) {
    // Made hidden and first shown with show(): set up on that first showing.
    EnsureInitialised();
    CBitmapDialog::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    if (!browser_) {
        BrowserPolicy policy;
        policy.scrollBars = false;
        browser_ = CreateBrowserView(this, policy);
        if (!browser_) {
            unavailable_.Show(BrowserRect());
            return;
        }
        // Its process ended under the page: said as when there is no browser at all.
        browser_->onUnavailable = [this] { unavailable_.Show(BrowserRect()); };
        browser_->Widget()->setGeometry(BrowserRect());
        browser_->Widget()->show();
    }
    Load();
}

void CToolsDlg::resizeEvent(QResizeEvent* event) {
    CBitmapDialog::resizeEvent(event);
    if (browser_) {
        browser_->Widget()->setGeometry(BrowserRect());
    }
    if (unavailable_.IsShown()) {
        unavailable_.Show(BrowserRect());
    }
}
