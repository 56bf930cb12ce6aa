// The strip that takes the place of the dial panel's status label for a moment (child dialog
// 233): after a call to a number that is not in the phone book it offers to add the number, with
// a link that switches the offer off; when the balance is low it warns and leads to recharging.
#pragma once

#include <string>

#include "core/dial/DialService.h"
#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"

class CAutoAddDialedNumberDlg : public CBitmapDialog {
public:
    static constexpr UINT kTemplateId = 233;
    enum { kCloseId = 1004, kOfferId = 1125, kIconId = 1126, kLowBalanceId = 1127, kNoMoreId = 1128 };

    explicit CAutoAddDialedNumberDlg(DialService& service, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // Offer state; a 12-character number whose second character is "1" loses its first one.
    void SetNumber(const std::string& number);
    void ShowLowBalance();
    // The balance is no longer low: a shown low-balance strip goes (a number offer stays).
    void HideLowBalance();
    const std::string& Number() const { return number_; }
    CLabel& OfferLabel() { return *offer_; }
    CLabel& LowBalanceLabel() { return *lowBalance_; }
    CLabel& NoMoreLabel() { return *noMore_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Hides the strip and shows the dial panel's status label (1047) again.
    void Dismiss();

    DialService& service_;
    std::string number_;
    CGdipButton* close_;
    CLabel* offer_;
    CLabel* lowBalance_;
    CGdipButton* icon_;
    CLabel* noMore_;
};
