// The community page.
#include "webpages/CIndexDlg.h"

#include <QShowEvent>

#include "core/account/PageAddresses.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"

namespace {

// Dialog units of the template: the page area is what the hidden static 1130 marks.
const QRect kDialogRect(0, 0, 398, 201);
const QRect kPageRect(1, 16, 396, 184);
const QRect kCloseRect(374, 1, 23, 13);
const QRect kMinimiseRect(357, 1, 17, 13);

}  // namespace

CIndexDlg::CIndexDlg(std::string siteBase, QWidget* parent)
    : CExDialog(236, parent),
      siteBase_(std::move(siteBase)),
      unavailable_(*this, QString::fromUtf8("无法显示社区页面：内置浏览器不可用。")) {
    MarkSessionWindow(*this);
    resize(MapDialogRect(kDialogRect).size());
    closeButton_.CreateControl(this, 1004, MapDialogRect(kCloseRect));
    minimiseButton_.CreateControl(this, 1003, MapDialogRect(kMinimiseRect));
}

CIndexDlg::~CIndexDlg() = default;

BOOL CIndexDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    title = QString::fromUtf8("QuilloBrindle");
    setWindowTitle(QString::fromUtf8("QuilloBrindle社区"));
    closeButton_.SetImages(3222, 3223, 3223, SkinModule());
    minimiseButton_.SetImages(3224, 3225, 3225, SkinModule());
    return TRUE;
}

void CIndexDlg::SetPageUrl(const std::string& account, const std::string& text1, const std::string& text2) {
    pageUrl_ = CommunityPageUrl(siteBase_, account, text1, text2);
}

void CIndexDlg::showEvent(QShowEvent* event) {
    // Made hidden and first shown with show(): set up on that first showing.
    EnsureInitialised();
    CExDialog::showEvent(event);
    // A window brought back from the task bar is not shown again, only restored.
    if (!event->spontaneous()) {
        OnShowWindow();
    }
}

void CIndexDlg::OnShowWindow() {
    unavailable_.Hide();
    if (!browser_) {
        browser_ = CreateBrowserView(this, BrowserPolicy{});
        if (!browser_) {
            unavailable_.Show(MapDialogRect(kPageRect));
            return;
        }
        // Its process ended under the page: said as when there is no browser at all.
        browser_->onUnavailable = [this] { unavailable_.Show(MapDialogRect(kPageRect)); };
    }
    browser_->Widget()->setGeometry(MapDialogRect(kPageRect));
    browser_->Widget()->show();
    // Before the address is known there is nothing to load.
    browser_->Navigate(pageUrl_);
}

void CIndexDlg::ShowAgain() {
    if (isVisible() && unavailable_.IsShown()) {
        OnShowWindow();
    }
}

BOOL CIndexDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case 1004:
            OnCancel();
            return TRUE;
        case 1003:
            showMinimized();
            return TRUE;
        default:
            return CExDialog::OnCommand(wParam, lParam);
    }
}
