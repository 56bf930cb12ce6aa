// The five small modal dialogs about friends: add a friend by IM number, name a new group, see an
// incoming request, accept it with a remark name and a group, change a remark name. Each checks
// its input (FriendDialogRules), shows its own error texts and hands the values back; the panel
// does the XMPP side. Texts from other users are shown as plain text.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "ui/CExDialog.h"
#include "ui/CPngButton.h"

// The shared frame: the white dialog with its close button in the top-right corner.
class FriendDialogBase : public CExDialog {
public:
    FriendDialogBase(UINT templateId, const char* caption, QSize size, QWidget* parent);

protected:
    QLabel* AddLabel(const QRect& rect, const QString& text);
    void AddOkCancel(bool withCancel, const char* okText = "确定", const char* cancelText = "取消");
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CPngButton close_;
};

class CIMAddContact : public FriendDialogBase {
public:
    explicit CIMAddContact(QWidget* parent = nullptr);
    void SetImNumber(const std::string& imNumber);
    void OnOK() override;
    std::string imNumber, remarkName, group, requestText;
    QLineEdit number_;
    QPlainTextEdit text_;
};

class CIMAddGroupDlg : public FriendDialogBase {
public:
    explicit CIMAddGroupDlg(QWidget* parent = nullptr);
    void OnOK() override;
    std::string groupName;
    QLineEdit name_;
};

class CIMRequestDlg : public FriendDialogBase {
public:
    CIMRequestDlg(const std::string& imNumber, const std::string& requestText, QWidget* parent = nullptr);
    QLabel* requester_;
    QPlainTextEdit text_;
};

class CIMDealRequestDlg : public FriendDialogBase {
public:
    // `groups`: the panel's group names; the stranger group is never offered. A new group is
    // inserted at the top and handed to `addGroupName`.
    CIMDealRequestDlg(const std::string& imNumber, const std::vector<std::string>& groups,
                      std::function<void(const std::string&)> addGroupName, QWidget* parent = nullptr);
    void OnOK() override;
    void OnNewGroup();
    std::string remarkName, group;
    QLineEdit remark_;
    QComboBox groups_;

private:
    std::function<void(const std::string&)> addGroupName_;
};

class CIMModifyMarkNameDlg : public FriendDialogBase {
public:
    explicit CIMModifyMarkNameDlg(const std::string& current, QWidget* parent = nullptr);
    void OnOK() override;
    std::string remarkName;
    QLineEdit name_;

private:
    std::string preset_;
};
