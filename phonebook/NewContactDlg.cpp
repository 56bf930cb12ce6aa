// The contact dialog: its boxes and its checks.
#include "phonebook/NewContactDlg.h"

#include <QRegularExpressionValidator>
#include <QScreen>

#include "app/MessageBoxService.h"
#include "ui/ClearPlacement.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

constexpr const char* kCaption = "Quillo";

// The label is parented to the dialog, so Qt deletes it with the dialog; a caller keeps the
// returned pointer only when it must hide the label later.
QLabel* Label(QWidget* parent, const char* text, const QRect& rect) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect);
    return label;
}

}  // namespace

NewContactDlg::NewContactDlg(const ContactGroupModel& book, QWidget* parent)
    : CExDialog(kTemplateId, parent),
      book_(book),
      name_(new QLineEdit(this)),
      number_(new QLineEdit(this)),
      email_(new QLineEdit(this)),
      group_(new QComboBox(this)),
      groupLabel_(nullptr),
      close_(new CGdipButton(this)) {
    MarkSessionWindow(*this);
    // Every rectangle, the dialog's own size included, goes through MapDialogRect before use, so
    // all the numbers here share that mapping.
    resize(MapDialogRect(QRect(0, 0, 184, 130)).size());
    setAutoFillBackground(false);
    Label(this, "姓名：", MapDialogRect(QRect(12, 28, 40, 10)));
    name_->setGeometry(MapDialogRect(QRect(56, 26, 116, 13)));
    name_->setMaxLength(kMaxName);
    Label(this, "号码：", MapDialogRect(QRect(12, 46, 40, 10)));
    number_->setGeometry(MapDialogRect(QRect(56, 44, 116, 13)));
    number_->setMaxLength(kMaxNumber);
    // The pattern lets in digits only, but an empty text also matches, which is why OnOK still
    // checks for an empty number.
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number_));
    Label(this, "电子邮件：", MapDialogRect(QRect(12, 64, 44, 10)));
    email_->setGeometry(MapDialogRect(QRect(56, 62, 116, 13)));
    email_->setMaxLength(kMaxEmail);
    // Kept in a member because OnInitDialog hides this label together with the group box in modify
    // mode.
    groupLabel_ = Label(this, "所属组：", MapDialogRect(QRect(12, 82, 40, 10)));
    group_->setGeometry(MapDialogRect(QRect(56, 80, 116, 14)));
    // The insert policy affects only items a user types into an editable box; the list that
    // OnInitDialog adds is already sorted there.
    group_->setInsertPolicy(QComboBox::InsertAlphabetically);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(MapDialogRect(QRect(70, 106, 48, 15)));
    ok->setDefault(true);
    // With this dialog as the connection's context, Qt drops the connection when the dialog is
    // destroyed, so the lambda never runs with a dangling this.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(MapDialogRect(QRect(124, 106, 48, 15)));
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Id 1004 is the id OnCommand turns into a cancel; the button sits at the top, 36 pixels in
    // from the right edge of the resized dialog.
    close_->CreateControl(this, 1004, QRect(width() - 36, 0, 35, 20));
    close_->LoadStdImage(3006, SkinModule());
}

BOOL NewContactDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    PlaceOverOwner();
    // Modify mode needs a record; with kModify and a null record the dialog falls through to the
    // add layout.
    if (mode == kModify && record) {
        title = QString::fromUtf8("修改联系人");
        name_->setText(QString::fromStdString(record->name));
        number_->setText(QString::fromStdString(record->phone));
        email_->setText(QString::fromStdString(record->email));
        // The group cannot be changed here; OnOK leaves chosenGroup null in modify mode.
        group_->hide();
        groupLabel_->hide();
        return TRUE;
    }
    title = QString::fromUtf8("添加联系人");
    number_->setText(QString::fromStdString(initialNumber));
    QStringList names;
    for (const auto& group : book_.Groups()) {
        names << QString::fromStdString(group->name);
    }
    names.sort();
    group_->addItems(names);
    // When initialGroupName matches no item, findText gives -1 and the box has no current item;
    // currentText is then empty, and OnOK finds no group unless one has an empty name.
    group_->setCurrentIndex(group_->findText(QString::fromStdString(initialGroupName)));
    return TRUE;
}

void NewContactDlg::PlaceOverOwner() {
    // Placed by us before it first shows, centred over the window it belongs to: left to the
    // window manager, the window's place reaches Qt only later, and the group list's first drop
    // down went to the screen's top-left corner.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // With no visible owner the dialog is not moved and keeps wherever it would otherwise appear.
    if (!owner || !owner->isVisible()) {
        return;
    }
    const QScreen* screen = owner->screen();
    // Without a screen an empty QRect is passed as the available area.
    move(CentreOver(screen ? screen->availableGeometry() : QRect(), owner->frameGeometry(), size()));
}

// The checks run in order, and the first one that fails shows its box and returns, leaving the
// dialog open with the user's text kept.
void NewContactDlg::OnOK() {
    const std::string name = name_->text().toStdString();
    const std::string number = number_->text().toStdString();
    if (name.empty()) {
        ShowMessageBox("请输入联系人用户名", kCaption, MB_ICONINFORMATION);
        return;
    }
    // A comma is refused because the CSV writer would turn it into a blank, so the name would not
    // read back as entered.
    if (name.find(',') != std::string::npos) {
        ShowMessageBox("联系人名称不能包含逗号，请重新输入", kCaption, MB_ICONINFORMATION);
        return;
    }
    if (number.empty()) {
        ShowMessageBox("请输入联系人电话号码", kCaption, MB_ICONINFORMATION);
        return;
    }
    ContactRecord* target = record;
    // With a record in modify mode, the caller's record is changed in place. Otherwise a new
    // record is made, owned by newRecord, and the caller reads it after IDOK.
    if (mode == kAdd || !target) {
        newRecord = std::make_unique<ContactRecord>();
        target = newRecord.get();
    }
    target->name = name;
    target->phone = number;
    target->email = email_->text().toStdString();
    chosenGroup = mode == kAdd ? book_.FindGroupByName(group_->currentText().toStdString()) : nullptr;
    EndDialog(IDOK);
}

BOOL NewContactDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // 1004 is the close button created in the constructor; its click cancels like the cancel
    // button.
    if (LOWORD(wParam) == 1004 && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
