// The account windows of the main window.
#include "account/AccountWindows.h"

#include <QWidget>

#include "account/CBalanceDlg.h"
#include "account/CSysNotifyDlg.h"
#include "account/CUserInfoDlg.h"
#include "account/CWeatherDlg.h"
#include "account/PopupPlacement.h"
#include "account/RechargeDialog.h"
#include "account/ReplyHandOver.h"
#include "account/SmsDlg.h"
#include "web/WebServerInterface.h"

AccountWindows::AccountWindows(AccountContext context) : context_(std::move(context)) {
    SetWindowThreadPost(context_.postToUi);
    // The browser pages carry the credentials in their query: they go through a private page.
    WebServerInterface::GetInstance().SetPageOpener(&pageOpener_);
    notice_ = std::make_unique<CSysNotifyDlg>([this] { RunRecharge(); }, context_.mainWindow);
    notice_->Initialise();
    CUserInfoDlg::Context accountContext;
    accountContext.userName = context_.userName;
    accountContext.showOwnProfile = context_.showOwnProfile;
    account_ = std::make_unique<CUserInfoDlg>(accountContext, context_.mainWindow);
    account_->Initialise();
    CWeatherDlg::Context weatherContext;
    weatherContext.city = context_.city;
    weatherContext.setCity = context_.setCity;
    weather_ = std::make_unique<CWeatherDlg>(weatherContext, context_.mainWindow);
    weather_->Initialise();
}

AccountWindows::~AccountWindows() {
    sms_.reset();
    weather_.reset();
    account_.reset();
    notice_.reset();
    SetWindowThreadPost(nullptr);
    WebServerInterface::GetInstance().SetPageOpener(nullptr);
}

void AccountWindows::ShowBalanceBox(const std::string& text) {
    CBalanceDlg box(context_.mainWindow);
    box.SetBalanceText(text);
    box.DoModal();
}

void AccountWindows::RunRecharge() {
    RechargeDialog dialog(context_.mainWindow);
    dialog.DoModal();
}

void AccountWindows::ShowLowBalanceNotice() {
    DockNotice();
    notice_->show();
    notice_->raise();
}

void AccountWindows::DockNotice() {
    if (context_.noticeArea) {
        const QRect area = NoticePlacement(context_.noticeArea());
        notice_->move(area.topLeft());
    }
}

void AccountWindows::HidePopups() {
    account_->hide();
    weather_->hide();
}

void AccountWindows::SetPortrait(int id) {
    account_->SetPortrait(id);
}

void AccountWindows::CreateSmsPage() {
    if (sms_) {
        return;
    }
    sms_ = std::make_unique<SmsDlg>(
        context_.phoneBook, [this] { RunRecharge(); }, context_.mainWindow);
    sms_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (!pendingRecipient_.empty()) {
        sms_->AddRecipient(pendingRecipient_);
        pendingRecipient_.clear();
    }
    sms_->Initialise();
}

void AccountWindows::ShowSmsPage(bool show) {
    if (!sms_) {
        return;
    }
    if (!show) {
        sms_->hide();
        return;
    }
    if (context_.mainWindow && !sms_->isVisible()) {
        const QRect main = context_.mainWindow->frameGeometry();
        sms_->move(main.right() + 1 + 2, main.top());
    }
    sms_->show();
    sms_->raise();
    sms_->activateWindow();
}

void AccountWindows::SendSmsTo(const std::string& phone) {
    if (!sms_) {
        pendingRecipient_ = phone;
        return;
    }
    sms_->AddRecipient(phone);
    ShowSmsPage(true);
}
