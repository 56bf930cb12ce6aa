// The sign-up page.
#include "webpages/WebRegDlg.h"

#include <QPointer>

#include "app/Log.h"
#include "core/account/PageAddresses.h"
#include "platform/DesktopOpen.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"
#include "webpages/SignUpResult.h"
#include "webpages/WebAddress.h"

namespace {

// Dialog units of the template.
const QRect kDialogRect(0, 0, 327, 165);
const QRect kBrowserRect(2, 16, 321, 141);
const QRect kCloseRect(299, 0, 23, 11);

// Handed to the browser as its way out for links that leave the sign-up host; an address that is
// not a web address is only logged, never given to the desktop.
void OpenInDesktopBrowser(const std::string& url) {
    if (!IsWebAddress(url) || !platform::OpenOnDesktop(url)) {
        LogError("WebRegDlg", "cannot open " + url + " in the desktop's browser");
    }
}

}  // namespace

WebRegDlg::WebRegDlg(std::string siteBase, QWidget* parent)
    : CExDialog(195, parent),
      siteBase_(std::move(siteBase)),
      unavailable_(*this, QString::fromUtf8("无法显示注册页面：内置浏览器不可用。")) {
    resize(MapDialogRect(kDialogRect).size());
    closeButton_.CreateControl(this, 1004, MapDialogRect(kCloseRect));
}

WebRegDlg::~WebRegDlg() = default;

std::string WebRegDlg::PageUrl() const {
    return OwnSignUpPageUrl(siteBase_);
}

BOOL WebRegDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    title = QString::fromUtf8("新用户注册");
    setWindowTitle(title);
    closeButton_.LoadStdImage(3006, SkinModule());
    const QRect area = MapDialogRect(kBrowserRect);
    BrowserPolicy policy;
    policy.confineToFirstHost = true;
    policy.openOutside = OpenInDesktopBrowser;
    browser_ = CreateBrowserView(this, policy);
    // Without a browser the notice fills the browser's area, and the dialog still opens so the
    // user can close it.
    if (!browser_) {
        unavailable_.Show(area);
        return TRUE;
    }
    browser_->Widget()->setGeometry(area);
    browser_->Widget()->show();
    // Set before Navigate below, so the first page's finished load is already seen.
    browser_->onLoadFinished = [this](bool ok) { OnDocumentComplete(ok); };
    // The browser's process ended under the page: said as when there was none.
    browser_->onUnavailable = [this, area] { unavailable_.Show(area); };
    if (!browser_->Navigate(PageUrl())) {
        LogError("WebRegDlg::OnInitDialog()", "the sign-up address is not a web address: " + PageUrl());
    }
    return TRUE;
}

void WebRegDlg::OnDocumentComplete(bool ok) {
    if (!ok || !browser_) {
        return;
    }
    // The body arrives later, possibly after the dialog has gone, so the callback checks this
    // pointer before touching it.
    QPointer<WebRegDlg> self(this);
    browser_->ReadBodyHtml([self](const std::string& html) {
        if (!self || !IsSignUpSuccess(html)) {
            return;
        }
        self->resultPage_ = html;
        // A later success page replaces the kept body, and setting the same timer id restarts the
        // 5-second wait.
        self->SetTimer(kCloseTimer, kCloseDelayMs);
    });
}

void WebRegDlg::OnTimer(UINT_PTR id) {
    if (id == kCloseTimer) {
        // Killed first so the timer fires once and only one close is posted.
        KillTimer(kCloseTimer);
        PostMessage(WM_CLOSE);
    }
}

BOOL WebRegDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // 1004 is the close button made in the constructor; it cancels like the window's own close.
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}

std::string RunWebRegistration(const std::string& siteBase, QWidget* parent) {
    WebRegDlg dialog(siteBase, parent);
    dialog.DoModal();
    // Read after DoModal returns; it is empty unless a success page was seen.
    return dialog.ResultPage();
}
