// The account pop-up beside the main window: account name, level with its icon, portrait, the three
// amounts of the balance and a link to the own profile. It asks for the balance whenever it shows
// and hides when the pointer leaves it; the account service hands it the balance's three amounts.
#pragma once

#include <functional>
#include <string>

#include "core/account/AccountView.h"
#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPngButton.h"

class AccountService;

class CUserInfoDlg : public CBitmapDialog, public AccountView {
public:
    static constexpr UINT kTemplateId = 230;

    struct Context {
        std::function<std::string()> userName;  // the settings' account name
        std::function<void()> showOwnProfile;   // link 1171
        std::function<void()> pointerEntered;   // the main window stops its hide timer
    };
    CUserInfoDlg(AccountService& service, Context context, QWidget* owner = nullptr);
    ~CUserInfoDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
    // AccountView: principal, bonus and total, each followed by "元".
    void OnBalance(const balance::Reading& balance) override;
    // The amounts are marked while they may leave out an SMS or recharge whose result is unknown.
    void OnBalanceUnconfirmed(bool unconfirmed) override;

    // Shows the current account and level with the amounts blanked, then asks for the balance.
    void Refresh();
    void SetPortrait(int id);
    void Initialise() { EnsureInitialised(); }

    // The level icon of a level name.
    static int LevelIcon(const std::string& levelName);

    std::string AccountText() const { return account_->GetWindowText(); }
    std::string LevelText() const { return level_->GetWindowText(); }
    int LevelIconId() const { return levelIcon_; }
    std::string PrincipalText() const { return principal_->GetWindowText(); }
    std::string BonusText() const { return bonus_->GetWindowText(); }
    std::string TotalText() const { return total_->GetWindowText(); }

protected:
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void ApplyAmounts(const std::string& principal, const std::string& bonus, const std::string& total);
    void ShowBalance();

    AccountService& service_;
    Context context_;
    int levelIcon_ = 3040;
    int portrait_ = 0;
    balance::Reading balance_;  // the last one, shown until Refresh blanks it
    bool balanceShown_ = false;
    bool balanceUnconfirmed_ = false;
    CLabel *account_ = nullptr, *level_ = nullptr, *principal_ = nullptr, *bonus_ = nullptr,
           *total_ = nullptr, *link_ = nullptr;
    CGdipButton* levelButton_;
    CPngButton* portraitButton_;
};
