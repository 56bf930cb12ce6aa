// The options dialog.
#include "options/SettingDlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <exception>

#include "Common/RegValue.h"
#include "app/Log.h"
#include "app/ProgramFolder.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"

namespace {

// The standard Windows per-program autostart key; kRunValue is the value name the entry is stored
// under.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"Quillo";

}  // namespace

SettingDlg::SettingDlg(int callMode, PreferenceSetting& settings, QWidget* parent)
    : CExDialog(229, parent), callMode_(callMode), settings_(settings) {
    resize(MapDialogRect(QRect(0, 0, 295, 140)).size());
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(MapDialogRect(QRect(180, 119, 50, 14)));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(MapDialogRect(QRect(238, 119, 50, 14)));
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    closeButton_.CreateControl(this, 1004, MapDialogRect(QRect(265, 0, 23, 11)));

    auto* modeBox = new QGroupBox(QString::fromUtf8("呼叫方式"), this);
    modeBox->setGeometry(MapDialogRect(QRect(7, 23, 281, 35)));
    directCall_ = new QRadioButton(QString::fromUtf8("直接发起呼叫"), this);
    directCall_->setGeometry(MapDialogRect(QRect(13, 37, 77, 12)));
    callBack_ = new QRadioButton(QString::fromUtf8("系统回拨发起呼叫"), this);
    callBack_->setGeometry(MapDialogRect(QRect(96, 37, 90, 12)));
    // The group makes the two buttons exclusive; their ids 0 and 1 are the same numbers as the
    // call mode.
    auto* group = new QButtonGroup(this);
    group->addButton(directCall_, 0);
    group->addButton(callBack_, 1);

    auto* otherBox = new QGroupBox(QString::fromUtf8("其它配置"), this);
    otherBox->setGeometry(MapDialogRect(QRect(7, 62, 281, 52)));
    autoRunCheck_ = new QCheckBox(QString::fromUtf8("开机自动运行Quillo"), this);
    autoRunCheck_->setGeometry(MapDialogRect(QRect(13, 77, 185, 11)));
    autoAddCheck_ = new QCheckBox(QString::fromUtf8("呼叫结束后，提示添加新号码到通讯录"), this);
    autoAddCheck_->setGeometry(MapDialogRect(QRect(13, 93, 192, 11)));
    // Each user click flips the check state once, so flipping the flag keeps it equal to the box;
    // setChecked in OnInitDialog emits no click and so sets both without toggling.
    QObject::connect(autoRunCheck_, &QCheckBox::clicked, this, [this] { autoRun_ = !autoRun_; });
    QObject::connect(autoAddCheck_, &QCheckBox::clicked, this, [this] { autoAdd_ = !autoAdd_; });
}

BOOL SettingDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    title = QString::fromUtf8("Quillo 配置");
    setWindowTitle(title);
    closeButton_.LoadStdImage(3006, SkinModule());
    // The flags start from the stored settings and only go back to them in OnOK, so Cancel leaves
    // the settings untouched.
    autoAdd_ = settings_.AutoAddDialedNumber;
    autoRun_ = settings_.AutoRun;
    autoAddCheck_->setChecked(autoAdd_);
    autoRunCheck_->setChecked(autoRun_);
    (callMode_ == 1 ? callBack_ : directCall_)->setChecked(true);
    return TRUE;
}

void SettingDlg::OnOK() {
    settings_.AutoRun = autoRun_;
    settings_.AutoAddDialedNumber = autoAdd_;
    // The entry is removed when autostart is off and written otherwise, so each OK rewrites or
    // deletes it to match the setting.
    SetRunAtLogon(!settings_.AutoRun);
    // The call mode is kept only in the dialog; the caller reads it back through CallMode.
    callMode_ = callBack_->isChecked() ? 1 : 0;
    EndDialog(IDOK);
}

std::string SettingDlg::ProgramPath() {
    return ProgramStartPath();
}

void SettingDlg::SetRunAtLogon(bool remove, const std::string& programPath) {
    try {
        // KEY_WOW64_32KEY selects the 32-bit registry view, so the entry is read and written there
        // on 64-bit Windows too.
        RegValue<std::wstring> value(kRunKey, kRunValue, KEY_WOW64_32KEY);
        if (remove) {
            value.Delete();
        } else {
            // The path is quoted so a folder with spaces still starts the program as one command.
            value = QString::fromStdString("\"" + programPath + "\"").toStdWString();
        }
    } catch (const std::exception& e) {
        // A failing registry access throws out of RegValue; it is logged here so OnOK still closes
        // the dialog.
        LogError("SettingDlg::SetRunAtLogon()",
                 std::string("The start-at-logon entry is unchanged: ") + e.what());
    }
}

BOOL SettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Id 1004 is the skinned close button; it closes like Cancel, leaving the settings and call
    // mode unchanged.
    if (LOWORD(wParam) == 1004) {
        OnCancel();
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
