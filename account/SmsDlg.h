// The SMS page: recipients (numbers or phone-book names, separated by commas), the message with
// its byte counter, the phone book to pick recipients from, the balance, send and recharge.
//
// The counter runs on every change of the message, so text typed, pasted or composed by an input
// method is all held to the same byte budget.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/account/AccountView.h"
#include "core/account/SmsText.h"
#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPngButton.h"
#include "ui/CXEditPrompt.h"

class AccountService;

class SmsDlg : public CBitmapDialog, public AccountView {
public:
    static constexpr UINT kTemplateId = 173;
    static constexpr const char* kCaption = "短消息";
    static constexpr const char* kRecipientsPrompt = "群发短信需在手机号码中间插入逗号";
    static constexpr const char* kLegalPrompt =
        "严禁发送辱骂、恐吓、黄赌毒、发票类、六合彩、诈骗类等违法违纪短信，否则立即冻结账号。";
    static constexpr const char* kLowBalancePrompt = "您的余额过低，请及时充值!";
    static constexpr const char* kWaitingText = "正在发送短信，请稍候……";
    static constexpr const char* kNotSentText = "无法连接到服务器，短信没有发出。请稍后再试。";
    static constexpr const char* kUnknownCaption = "发送结果未知";
    static constexpr const char* kUnknownText =
        "服务器没有应答，不知道短信是否已经发出。请先查看账户余额确认，再决定是否重新发送。";

    // phoneBook: the contacts, groups in order then rows in order (read at start and at every
    // send). openRecharge: runs the recharge dialog.
    SmsDlg(AccountService& service, std::function<std::vector<sms::Contact>()> phoneBook,
           std::function<void()> openRecharge, QWidget* owner = nullptr);
    ~SmsDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
    // AccountView: the SMS waiting for its reply (the send button is off and the page says so),
    // the SMS reply and the balance's first amount.
    void OnSmsWaiting(bool waiting) override;
    void OnSmsSent(WebResult result, const std::string& errorText) override;
    void OnBalance(const balance::Reading& balance) override;
    // Marked while it may leave out an SMS or recharge whose result is unknown.
    void OnBalanceUnconfirmed(bool unconfirmed) override;

    // Appends a recipient (after a comma when the box holds some); kept until the page exists.
    void AddRecipient(const std::string& text);
    void OnSend();

    CXEditPrompt& Recipients() { return *recipients_; }
    CXEditPrompt& Message() { return *message_; }
    QListWidget& PhoneBookList() { return *list_; }
    std::string BalanceLabelText() const { return balanceLabel_->GetWindowText(); }
    std::string CounterText() const { return counter_->GetWindowText(); }
    std::string WaitingText() const { return waiting_->GetWindowText(); }
    bool SendEnabled() const { return send_->isEnabled(); }
    // Double click on a list row.
    void OnListDoubleClick(int row);
    void Initialise() { EnsureInitialised(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnMessageChanged();
    void FillPhoneBookList();
    std::string BalanceText() const;

    AccountService& service_;
    std::function<std::vector<sms::Contact>()> phoneBook_;
    std::function<void()> openRecharge_;
    std::string balanceAmount_;
    bool balanceUnconfirmed_ = false;
    std::string pendingRecipient_;
    bool initialised_ = false;
    bool limiting_ = false;
    CXEditPrompt* recipients_;
    CXEditPrompt* message_;
    CLabel* balanceLabel_;
    CLabel* counter_;
    CLabel* waiting_;
    CPngButton *send_, *hidden_, *recharge_;
    QListWidget* list_;
    CGdipButton* close_;
};
