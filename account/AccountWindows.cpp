// The account windows of the main window.
#include "account/AccountWindows.h"

#include <QWidget>

#include "account/CBalanceDlg.h"
#include "account/CSysNotifyDlg.h"
#include "account/CUserInfoDlg.h"
#include "account/CWeatherDlg.h"
#include "account/PopupPlacement.h"
#include "account/RechargeDialog.h"
#include "account/SmsDlg.h"
#include "core/account/AccountService.h"

// Wires the service to this object, builds the three pop-ups up front and registers with the
// service last, so its callbacks always find the windows made.
AccountWindows::AccountWindows(AccountService& service, AccountContext context)
    : service_(service), context_(std::move(context)) {
    service_.CheckUiThread();
    // The browser pages carry the credentials in their query: they go through a private page.
    service_.SetBrowser([this](const std::string& url) { return pageOpener_.Open(url); });
    // The notice's link runs the same modal recharge dialog as the menu command does.
    notice_ = std::make_unique<CSysNotifyDlg>([this] { RunRecharge(); }, context_.mainWindow);
    notice_->Initialise();
    CUserInfoDlg::Context accountContext;
    accountContext.userName = context_.userName;
    accountContext.showOwnProfile = context_.showOwnProfile;
    account_ = std::make_unique<CUserInfoDlg>(service_, accountContext, context_.mainWindow);
    account_->Initialise();
    CWeatherDlg::Context weatherContext;
    weatherContext.city = context_.city;
    weatherContext.setCity = context_.setCity;
    weather_ = std::make_unique<CWeatherDlg>(service_, weatherContext, context_.mainWindow);
    weather_->Initialise();
    // Pop-ups and the notice show now and then: their backgrounds are kept only while they show.
    for (CBitmapDialog* popup :
         std::initializer_list<CBitmapDialog*>{notice_.get(), account_.get(), weather_.get()}) {
        popup->KeepBitmapOnlyWhileShown();
    }
    // Registered only after every pop-up exists, so a weather or balance callback never meets a
    // null window.
    service_.AddView(this);
    service_.SetFrameView(this);
}

AccountWindows::~AccountWindows() {
    // Unregistering comes first, so no service callback reaches windows being destroyed.
    service_.SetFrameView(nullptr);
    service_.RemoveView(this);
    sms_.reset();
    weather_.reset();
    account_.reset();
    notice_.reset();
    // Cleared last, after the windows that might still open a page through the service.
    service_.SetBrowser(nullptr);
}

bool AccountWindows::IsLoggedIn() const {
    // False when no loggedIn callback was given.
    return context_.loggedIn && context_.loggedIn();
}

void AccountWindows::OnWeather(const weather::Briefing& briefing) {
    service_.CheckUiThread();
    // Only a briefing with at least one day reaches the title area; days[0] is today.
    if (briefing.daysGiven > 0 && context_.showWeather) {
        context_.showWeather(weather::TemperatureText(briefing.days[0]), briefing.days[0].code);
    }
}

void AccountWindows::ShowBalanceBox(const std::string& text) {
    service_.CheckUiThread();
    // The box lives only for its modal run and is made anew for every query.
    CBalanceDlg box(context_.mainWindow);
    box.SetBalanceText(text);
    box.DoModal();
}

void AccountWindows::RunRecharge() {
    service_.CheckUiThread();
    RechargeDialog dialog(service_, context_.mainWindow);
    dialog.DoModal();
}

void AccountWindows::ShowLowBalanceNotice() {
    service_.CheckUiThread();
    // Set before docking, because DockNotice moves the notice only while this flag is true.
    noticeShown_ = true;
    if (context_.lowBalanceOffer) {
        context_.lowBalanceOffer(true);
    }
    DockNotice();
    notice_->show();
    notice_->raise();
}

void AccountWindows::HideLowBalanceNotice() {
    service_.CheckUiThread();
    noticeShown_ = false;
    if (context_.lowBalanceOffer) {
        context_.lowBalanceOffer(false);
    }
    notice_->hide();
}

void AccountWindows::DockNotice() {
    // Does nothing while the notice is hidden or the main window gave no notice area.
    if (noticeShown_ && context_.noticeArea) {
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

SmsDlg* AccountWindows::SmsPage() {
    // Returns the page already made, or null while the page is not yet available.
    if (sms_ || !smsAvailable_) {
        return sms_.get();
    }
    sms_ = std::make_unique<SmsDlg>(
        service_, context_.phoneBook, [this] { RunRecharge(); }, context_.mainWindow);
    sms_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A recipient asked for before the page existed is added now, before the page initialises.
    if (!pendingRecipient_.empty()) {
        sms_->AddRecipient(pendingRecipient_);
        pendingRecipient_.clear();
    }
    sms_->Initialise();
    sms_->KeepBitmapOnlyWhileShown();
    return sms_.get();
}

void AccountWindows::ShowSmsPage(bool show) {
    if (!show) {
        if (sms_) {
            sms_->hide();
        }
        return;
    }
    if (SmsPage() == nullptr) {
        return;
    }
    if (context_.showDocked) {
        context_.showDocked(*sms_);
    } else {
        // Placed only when hidden, so a page the user moved keeps its place when shown again.
        if (context_.mainWindow && !sms_->isVisible()) {
            const QRect main = context_.mainWindow->frameGeometry();
            // One pixel past the main window's right edge plus a 2-pixel gap: a frame whose right
            // edge is at x 799 puts the page at x 802.
            sms_->move(main.right() + 1 + 2, main.top());
        }
        sms_->show();
        sms_->raise();
    }
    sms_->activateWindow();
}

void AccountWindows::SendSmsTo(const std::string& phone) {
    SmsDlg* page = SmsPage();
    if (page == nullptr) {
        // Only the latest recipient is kept; it is added when SmsPage first makes the page.
        pendingRecipient_ = phone;
        return;
    }
    page->AddRecipient(phone);
    ShowSmsPage(true);
}
