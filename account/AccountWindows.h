// The account windows the main window holds: the low-balance notice, the account and weather
// pop-ups and the SMS page, plus the modal balance box and recharge dialog. One object, created
// with the main window; every menu command or hook reaches these windows through it. It is the
// account service's frame view (the balance box and the low-balance notice) and hands the
// weather of each briefing to the main window's title area.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/FormPageOpener.h"
#include "core/account/AccountView.h"
#include "core/account/SmsText.h"

class QWidget;
class AccountService;
class CSysNotifyDlg;
class CUserInfoDlg;
class CWeatherDlg;
class SmsDlg;

struct AccountContext {
    QWidget* mainWindow = nullptr;  // owner of the pop-ups and boxes
    std::function<std::string()> userName;
    std::function<std::string()> city;
    std::function<void(const std::string&)> setCity;
    std::function<std::vector<sms::Contact>()> phoneBook;
    std::function<void()> showOwnProfile;
    // The main window's notice area in screen coordinates (where the low-balance notice docks).
    std::function<QRect()> noticeArea;
    // Shows a window docked beside the main window (the SMS page); null: beside it on the right.
    std::function<void(QWidget&)> showDocked;
    // The main window is up after the login (the low-balance notice waits for it).
    std::function<bool()> loggedIn;
    // The dial panel's low-balance offer, shown or taken away with the notice.
    std::function<void(bool show)> lowBalanceOffer;
    // Today's weather of a briefing for the main window's title area: "-3℃～5℃" and its code.
    std::function<void(const std::string& text, int code)> showWeather;
};

class AccountWindows : private AccountView, private AccountFrameView {
public:
    AccountWindows(AccountService& service, AccountContext context);
    ~AccountWindows() override;
    AccountWindows(const AccountWindows&) = delete;
    AccountWindows& operator=(const AccountWindows&) = delete;

    // Modal runs.
    void ShowBalanceBox(const std::string& text) override;
    void RunRecharge();

    // The low-balance notice over the main window's notice area; DockNotice follows moves while
    // the balance is low.
    void ShowLowBalanceNotice() override;
    void DockNotice();
    bool LowBalanceNoticed() const { return noticeShown_; }

    void HidePopups();
    void SetPortrait(int id);

    // The SMS page is available after the first registration; its window is made on first use.
    void MakeSmsPageAvailable() { smsAvailable_ = true; }
    bool HasSmsPage() const { return smsAvailable_; }
    void ShowSmsPage(bool show);
    // The phone book's SMS hot-spot and command: the page with that recipient added.
    void SendSmsTo(const std::string& phone);

    CSysNotifyDlg& Notice() { return *notice_; }
    CUserInfoDlg& AccountPopup() { return *account_; }
    CWeatherDlg& WeatherPopup() { return *weather_; }
    // The page's window (made now if need be); null before the first registration.
    SmsDlg* SmsPage();

private:
    // AccountFrameView
    bool IsLoggedIn() const override;
    void HideLowBalanceNotice() override;
    // AccountView
    void OnWeather(const weather::Briefing& briefing) override;

    AccountService& service_;
    AccountContext context_;
    FormPageOpener pageOpener_;
    std::unique_ptr<CSysNotifyDlg> notice_;
    std::unique_ptr<CUserInfoDlg> account_;
    std::unique_ptr<CWeatherDlg> weather_;
    std::unique_ptr<SmsDlg> sms_;
    bool smsAvailable_ = false;
    std::string pendingRecipient_;
    bool noticeShown_ = false;  // the balance was found low and the notice shown
};
