// The account windows the main window holds: the low-balance notice, the account and weather
// pop-ups and the SMS page, plus the modal balance box and recharge dialog. One object, created
// with the main window; every menu command or hook reaches these windows through it.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/FormPageOpener.h"
#include "account/text/SmsText.h"

class QWidget;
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
    // Hands a task to the UI thread (the core's mailbox): how web replies reach these windows.
    std::function<void(std::function<void()>)> postToUi;
};

class AccountWindows {
public:
    explicit AccountWindows(AccountContext context);
    ~AccountWindows();
    AccountWindows(const AccountWindows&) = delete;
    AccountWindows& operator=(const AccountWindows&) = delete;

    // Modal runs.
    void ShowBalanceBox(const std::string& text);
    void RunRecharge();

    // The low-balance notice over the main window's notice area; DockNotice follows moves.
    void ShowLowBalanceNotice();
    void DockNotice();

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
    AccountContext context_;
    FormPageOpener pageOpener_;
    std::unique_ptr<CSysNotifyDlg> notice_;
    std::unique_ptr<CUserInfoDlg> account_;
    std::unique_ptr<CWeatherDlg> weather_;
    std::unique_ptr<SmsDlg> sms_;
    bool smsAvailable_ = false;
    std::string pendingRecipient_;
};
