// The list of recently dialed numbers under the number box (child dialog 210): the numbers of the
// call history in ascending text order; a double click (or OK) puts the selected number into the
// parent's number box (control 1029) and hides the list.
#pragma once

#include <QListWidget>

#include "core/dial/CallHistory.h"
#include "ui/CBitmapDialog.h"

class CCallHistoryCtrl : public CBitmapDialog {
public:
    static constexpr UINT kTemplateId = 210;
    static constexpr int kListId = 1045;

    // Loads the store.
    CCallHistoryCtrl(CallHistory& history, QWidget* parent = nullptr);
    // Saves the store.
    ~CCallHistoryCtrl() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Empties the list and adds every stored number (as WM_SHOWWINDOW does).
    void Refill();
    QListWidget& List() { return *list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CallHistory& history_;
    QListWidget* list_;
};
