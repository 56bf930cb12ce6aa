// The recharge dialog: top up by card (own card, China Mobile, China Unicom, the card channels the
// back end lists) or through the net-bank and Alipay pages. It shows the account and its balance.
//
// A card recharge waits for the back end on a thread of its own (bounded by the web client's
// request deadline) while the dialog stays disabled; the answer comes back to the UI thread.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "account/text/RechargeView.h"
#include "app/MsgTrigger.h"
#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class RechargeDialog : public CExDialog, public CMsgReceiver {
public:
    static constexpr UINT kTemplateId = 174;
    static constexpr const char* kSubmitted = "您的充值请求已经提交，请3-5分钟后查询余额确定是否充值成功！";
    static constexpr const char* kFailed = "充值失败，请检查卡号，密码以及输入金额是否正确。";

    // Attaches itself to the web back end.
    explicit RechargeDialog(QWidget* owner = nullptr);
    ~RechargeDialog() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    bool OnTrigger(int kind, void* payload, int reserved) override;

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

    // The channels of the last card-list reply (program-wide; replaced on the UI thread).
    static std::vector<RechargeChannelRecord> LastChannels();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct RowData {
        recharge::Row row;
        RechargeChannelRecord channel;
    };
    void AddRow(const std::string& text, recharge::Row row, const RechargeChannelRecord& channel = {});
    const RowData* SelectedRow() const;
    void ApplyChannels(const std::vector<RechargeChannelRecord>& channels);
    void FinishRecharge(bool ok);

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
    std::thread worker_;
};
