// The recharge dialog: top up by card (own card, China Mobile, China Unicom, the card channels the
// back end lists) or through the net-bank and Alipay pages. It shows the account and its balance.
//
// A card recharge waits for the back end on a thread of the account service (bounded by the web
// client's request deadline) while the dialog stays disabled; the answer comes back to the UI
// thread through the service.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/account/AccountView.h"
#include "core/account/RechargeView.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class AccountService;

class RechargeDialog : public CExDialog, public AccountView {
public:
    static constexpr UINT kTemplateId = 174;
    static constexpr const char* kSubmitted = "您的充值请求已经提交，请3-5分钟后查询余额确定是否充值成功！";
    static constexpr const char* kFailed = "充值失败，请检查卡号，密码以及输入金额是否正确。";
    static constexpr const char* kNotSent = "无法连接到服务器，充值请求没有发出，账户没有充值。请稍后再试。";
    static constexpr const char* kUnknown =
        "服务器没有应答，不知道充值是否成功。请先查询余额确认，再决定是否重新充值，以免重复充值。";

    // Asks the account service for the balance and the card channels once initialised.
    explicit RechargeDialog(AccountService& service, QWidget* owner = nullptr);
    ~RechargeDialog() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    // AccountView: the balance's first amount, the back end's card channels, the recharge's answer.
    void OnBalance(const balance::Reading& balance) override;
    // Marked while it may leave out an SMS or recharge whose result is unknown.
    void OnBalanceUnconfirmed(bool unconfirmed) override;
    void OnRechargeChannels(const std::vector<RechargeChannelRecord>& channels) override;
    void OnRechargeDone(WebResult result) override;

    // Button 1066.
    void OnRecharge();
    // The view of the selected row (selection changes and start).
    void UpdateChannelView();
    bool IsBusy() const { return busy_; }
    void Initialise() { EnsureInitialised(); }

    QListWidget& ChannelList() { return *list_; }
    QComboBox& AmountBox() { return *amount_; }
    QLineEdit& CardNumber() { return *number_; }
    QLineEdit& CardPassword() { return *password_; }
    std::string BalanceLabelText() const { return balance_->text().toStdString(); }
    std::string AccountLabelText() const { return account_->text().toStdString(); }
    std::string NumberHintText() const { return numberHint_->text().toStdString(); }
    std::string PasswordHintText() const { return passwordHint_->text().toStdString(); }
    std::string RemarkText() const { return remark_->text().toStdString(); }
    bool CardFieldsShown() const { return !number_->isHidden(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowBalance();
    struct RowData {
        recharge::Row row;
        RechargeChannelRecord channel;
    };
    void AddRow(const std::string& text, recharge::Row row, const RechargeChannelRecord& channel = {});
    const RowData* SelectedRow() const;

    AccountService& service_;
    QListWidget* list_;
    QComboBox* amount_;
    QLabel *account_, *balance_, *numberLabel_, *passwordLabel_, *amountLabel_, *yuan_, *numberHint_,
        *passwordHint_, *warning_, *remark_;
    QLineEdit *number_, *password_;
    CGdipButton* close_;
    std::vector<RowData> rows_;
    // Template places of the controls that move when the card fields hide.
    QRect amountLabelRect_, amountRect_, yuanRect_, remarkRect_;
    bool busy_ = false;
    std::string balanceAmount_;  // the first amount of the last balance
    bool balanceKnown_ = false;
    bool balanceUnconfirmed_ = false;
};
