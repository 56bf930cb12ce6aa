// The search result list (IM number, name, nickname, e-mail) with paging, 加为好友 and 发送消息.
// A result that arrives while it is open replaces what it shows; it is never opened twice.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "im/session/SearchFieldStruct.h"
#include "ui/CExDialog.h"
#include "ui/CPngButton.h"

class CIMSearchRoster;

class CIMSearchResultDlg : public CExDialog {
public:
    struct Hooks {
        std::function<void(const std::string& imNumber)> addFriend;
        std::function<void(const std::string& imNumber)> sendMessage;
    };
    CIMSearchResultDlg(CIMSearchRoster& form, Hooks hooks, QWidget* parent = nullptr);
    ~CIMSearchResultDlg() override;

    // Takes the items of a new result (and owns them); the selection is cleared.
    void SetResults(std::list<std::unique_ptr<quillo::SearchFieldStruct>> results);
    void Fill();
    void OnRowClicked(int row);
    void OnPrevPage();
    void OnNextPage();
    void OnAddFriend();
    void OnSendMessage();

    const std::string& SelectedImNumber() const { return selected_; }
    int RowCount() const { return rowCount_; }
    QTreeWidget list_;
    QLabel selection_;
    QPushButton addFriend_, sendMessage_, prev_, next_, close_;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CIMSearchRoster& form_;
    Hooks hooks_;
    std::list<std::unique_ptr<quillo::SearchFieldStruct>> results_;
    std::string selected_;
    int rowCount_ = 0;
    CPngButton closeButton_, minimiseButton_;
};
