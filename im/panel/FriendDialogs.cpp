/*
 * Builds the friend dialogs on a shared base that sets the title, the size and a close button, and
 * lays out labels and OK/Cancel buttons from the dialog's size. Each dialog's OnOK reads its
 * widgets and runs the matching FriendDialogRules check. On a refusal it shows the text in a
 * message box and stays open; otherwise it stores the values in public fields and ends with IDOK.
 * Callers read those fields after DoModal returns, and the close button, command 1004, goes to
 * OnCancel.
 */
#include "im/panel/FriendDialogs.h"

#include <QPushButton>
#include "app/MessageBoxService.h"
#include "core/im/FriendDialogRules.h"
#include "im/session/IMContact.h"

#include "ui/PlaceChild.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {
constexpr const char* kImCaption = "IM提示";

// The caption defaults to the IM caption; the new-group dialog passes its own.
void Tell(const std::string& text, const char* caption = kImCaption) {
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

FriendDialogBase::FriendDialogBase(UINT templateId, const char* caption, QSize size, QWidget* parent)
    : CExDialog(templateId, parent) {
    MarkSessionWindow(*this);
    title = QString::fromUtf8(caption);
    resize(size);
    // Placed relative to the right edge. For example, a width of 330 puts the 25-wide button at x
    // 300.
    close_.CreateControl(this, 1004, QRect(size.width() - 30, 4, 25, 20));
    close_.SetImages(3222, 3223, 3223, SkinModule());
}

QLabel* FriendDialogBase::AddLabel(const QRect& rect, const QString& text) {
    auto* label = new QLabel(text, this);
    // Plain text format keeps any markup in a number or a name from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

void FriendDialogBase::AddOkCancel(bool withCancel, const char* okText, const char* cancelText) {
    auto* ok = new QPushButton(QString::fromUtf8(okText), this);
    ok->setObjectName("ok");
    // Laid out from the current size, which the base constructor sets before any subclass calls
    // this. At 330x220 with Cancel, OK sits at (180,186) and Cancel at (250,186); without Cancel,
    // OK takes x 250.
    ok->setGeometry(width() - (withCancel ? 150 : 80), height() - 34, 64, 24);
    // Clicks go through the virtual OnOK and OnCancel, so each subclass's override handles them.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (withCancel) {
        auto* cancel = new QPushButton(QString::fromUtf8(cancelText), this);
        cancel->setObjectName("cancel");
        cancel->setGeometry(width() - 80, height() - 34, 64, 24);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    }
}

BOOL FriendDialogBase::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case 1004:
            OnCancel();
            return TRUE;
        default:
            return FALSE;
    }
}

CIMAddContact::CIMAddContact(QWidget* parent) : FriendDialogBase(239, "添加好友", QSize(330, 220), parent) {
    AddLabel(QRect(20, 40, 290, 20), "新增一名用户到你的好友列表");
    AddLabel(QRect(20, 72, 60, 22), "IM号：");
    PlaceChild(number_, this, QRect(80, 72, 176, 22));
    number_.setObjectName("imNumber");
    PlaceChild(text_, this, QRect(80, 102, 230, 56));
    text_.setObjectName("requestText");
    AddOkCancel(true);
}

void CIMAddContact::SetImNumber(const std::string& number) {
    // OnOK reads the edit again, so a number the user changes wins over the preset.
    imNumber = number;
    number_.setText(QString::fromStdString(number));
}

void CIMAddContact::OnOK() {
    const std::string number = number_.text().toStdString();
    const std::string text = text_.toPlainText().toStdString();
    // An empty result accepts. Any other text is shown to the user and the dialog stays open.
    if (const std::string refusal = CheckAddContact(number, text); !refusal.empty()) {
        Tell(refusal);
        return;
    }
    imNumber = number;
    requestText = text;
    EndDialog(IDOK);
}

CIMAddGroupDlg::CIMAddGroupDlg(QWidget* parent) : FriendDialogBase(242, "新建分组", QSize(280, 140), parent) {
    AddLabel(QRect(20, 48, 70, 22), "分组名称：");
    PlaceChild(name_, this, QRect(90, 48, 170, 22));
    AddOkCancel(true);
}

void CIMAddGroupDlg::OnOK() {
    const std::string name = name_.text().toStdString();
    if (const std::string refusal = CheckNewGroupName(name); !refusal.empty()) {
        Tell(refusal, "Quillo");
        return;
    }
    groupName = name;
    EndDialog(IDOK);
}

CIMRequestDlg::CIMRequestDlg(const std::string& imNumber, const std::string& requestText, QWidget* parent)
    : FriendDialogBase(244, "好友请求", QSize(330, 200), parent) {
    requester_ = AddLabel(QRect(20, 40, 120, 22), QString::fromStdString(imNumber));
    AddLabel(QRect(140, 40, 170, 22), "请求添加您为好友");
    PlaceChild(text_, this, QRect(20, 68, 290, 70));
    text_.setReadOnly(true);
    // With an empty request text, kNoRequestText is shown instead.
    text_.setPlainText(QString::fromStdString(requestText.empty() ? kNoRequestText : requestText));
    AddOkCancel(true);
}

CIMDealRequestDlg::CIMDealRequestDlg(const std::string& imNumber, const std::vector<std::string>& groups,
                                     std::function<void(const std::string&)> addGroupName, QWidget* parent)
    : FriendDialogBase(243, "添加好友", QSize(300, 190), parent), addGroupName_(std::move(addGroupName)) {
    AddLabel(QRect(20, 40, 260, 22), QString::fromStdString(imNumber));
    AddLabel(QRect(20, 70, 70, 22), "备注姓名：");
    PlaceChild(remark_, this, QRect(90, 70, 150, 22));
    AddLabel(QRect(20, 100, 70, 22), "分组：");
    PlaceChild(groups_, this, QRect(90, 100, 150, 22));
    for (const std::string& g : groups) {
        // The stranger group is filtered out here, so it can never be chosen as a target group.
        if (g != kStrangerGroup) {
            groups_.addItem(QString::fromStdString(g));
        }
    }
    // If nothing but the stranger group was passed, the combo box stays empty and OnOK hands back
    // an empty group.
    groups_.setCurrentIndex(0);
    auto* create = new QPushButton(QString::fromUtf8("新建"), this);
    create->setGeometry(246, 100, 44, 22);
    QObject::connect(create, &QPushButton::clicked, this, [this] { OnNewGroup(); });
    // There is no Cancel button; only the close button dismisses this dialog without accepting.
    AddOkCancel(false);
}

void CIMDealRequestDlg::OnNewGroup() {
    CIMAddGroupDlg dialog(this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The new group goes to the top and is selected, then is reported through the callback.
    groups_.insertItem(0, QString::fromStdString(dialog.groupName));
    groups_.setCurrentIndex(0);
    if (addGroupName_) {
        addGroupName_(dialog.groupName);
    }
}

void CIMDealRequestDlg::OnOK() {
    // No check is made here: an empty remark name is handed back as it is.
    group = groups_.currentText().toStdString();
    remarkName = remark_.text().toStdString();
    EndDialog(IDOK);
}

CIMModifyMarkNameDlg::CIMModifyMarkNameDlg(const std::string& current, QWidget* parent)
    : FriendDialogBase(273, "修改备注名", QSize(280, 140), parent), preset_(current) {
    AddLabel(QRect(20, 48, 60, 22), "备注名：");
    PlaceChild(name_, this, QRect(80, 48, 180, 22));
    name_.setText(QString::fromStdString(current));
    AddOkCancel(true);
}

void CIMModifyMarkNameDlg::OnOK() {
    const std::string text = name_.text().toStdString();
    std::string message;
    // There are three outcomes: Cancel ends the dialog as cancelled, Refuse shows the message and
    // stays open, and Accept stores the name.
    switch (CheckRemarkName(preset_, text, &message)) {
        case RemarkCheck::Cancel:
            EndDialog(IDCANCEL);
            return;
        case RemarkCheck::Refuse:
            Tell(message);
            return;
        case RemarkCheck::Accept:
            remarkName = text;
            EndDialog(IDOK);
            return;
    }
}
