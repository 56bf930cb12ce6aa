// The low-balance notice: a small keyed strip docked over the main window's notice area, with a
// link that opens the recharge dialog and a close button.
#pragma once

#include <functional>

#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"

class CSysNotifyDlg : public CBitmapDialog {
public:
    static constexpr UINT kTemplateId = 238;
    static constexpr int kLinkId = 1127;
    static constexpr int kIconId = 1126;
    static constexpr int kCloseId = 1004;

    // openRecharge: runs the recharge dialog (after the notice has hidden itself).
    explicit CSysNotifyDlg(std::function<void()> openRecharge, QWidget* owner = nullptr);
    BOOL OnInitDialog() override;
    CLabel& Link() { return *link_; }
    void Initialise() { EnsureInitialised(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::function<void()> openRecharge_;
    CLabel* link_;
    CGdipButton* icon_;
    CGdipButton* close_;
};
