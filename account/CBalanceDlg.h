// The balance box: the balance sentence the user asked for, with an OK and a close button.
#pragma once

#include <QLabel>
#include <string>

#include "ui/CExDialog.h"
#include "ui/CGdipButton.h"

class CBalanceDlg : public CExDialog {
public:
    static constexpr UINT kTemplateId = 227;

    explicit CBalanceDlg(QWidget* owner = nullptr);
    BOOL OnInitDialog() override;
    void SetBalanceText(const std::string& text);
    std::string BalanceText() const { return text_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGdipButton* close_;
    QLabel* textLabel_;
    std::string text_ = "查询余额失败！";
};
