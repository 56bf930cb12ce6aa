// The update prompt.
#include "mainwnd/CVersionDlg.h"

#include "app/PreferenceSetting.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"

namespace {

// Plain-text format shows version and message strings literally, with no rich-text interpretation.
QLabel* MakeLabel(QWidget* parent, const QRect& rect, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Geometry is given in dialog units and converted by MapDialogRect. The labels that depend on the
// public fields stay empty here, because those fields are set after construction and read in
// OnInitDialog.
CVersionDlg::CVersionDlg(QWidget* parent) : CExDialog(226, parent) {
    resize(MapDialogRect(QRect(0, 0, 302, 180)).size());
    okButton_ = new QPushButton(QString::fromUtf8("立即升级"), this);
    okButton_->setGeometry(MapDialogRect(QRect(171, 159, 50, 14)));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QString::fromUtf8("稍后再说"), this);
    cancelButton_->setGeometry(MapDialogRect(QRect(227, 159, 50, 14)));
    // Both buttons close the modal dialog, and the caller reads IDOK or IDCANCEL as the answer.
    QObject::connect(okButton_, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    QObject::connect(cancelButton_, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    // Command id 1004 is caught in OnCommand and ends the dialog like the cancel button.
    closeButton_.CreateControl(this, 1004, MapDialogRect(QRect(271, 0, 23, 11)));

    auto* icon = new QLabel(this);
    icon->setGeometry(MapDialogRect(QRect(9, 23, 21, 20)));
    icon->setPixmap(QPixmap::fromImage(ProgramModule().LoadIcon(228))
                        .scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    MakeLabel(this, MapDialogRect(QRect(40, 26, 36, 8)), "当前版本:");
    ownVersion_ = MakeLabel(this, MapDialogRect(QRect(81, 26, 75, 8)), "");
    offeredCaption_ = MakeLabel(this, MapDialogRect(QRect(170, 26, 44, 8)), "可更新版本:");
    offeredVersion_ = MakeLabel(this, MapDialogRect(QRect(212, 25, 70, 8)), "");
    message_ = MakeLabel(this, MapDialogRect(QRect(40, 40, 243, 20)), "");
    descriptionCaption_ = MakeLabel(this, MapDialogRect(QRect(9, 62, 44, 8)), "新版本说明:");
    descriptionEdit_ = new QPlainTextEdit(this);
    descriptionEdit_->setGeometry(MapDialogRect(QRect(7, 73, 290, 76)));
    descriptionEdit_->setReadOnly(true);
}

// Only a backslash directly followed by '@' becomes "\r\n", and both characters are consumed. A
// trailing lone backslash is kept. For example, "a\@b" becomes "a", CRLF, "b", and "x\\@" keeps
// its first backslash, since that one is followed by a backslash.
std::string CVersionDlg::ExpandLineBreaks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '@') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The base initialisation runs first. The forced flag chooses between two messages. When no update
// is available that message is replaced and the update controls are hidden, so the forced flag
// then has no visible effect.
BOOL CVersionDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    title = QString::fromUtf8("自动更新");
    setWindowTitle(title);
    message_->setText(
        QString::fromUtf8(forced ? "程序检测到新版本，目前版本已不可用，请升级！"
                                 : "程序检测到新版本， 为了使您拥有更好的用户体验，推荐您升级到最新版本！"));
    if (!updateAvailable) {
        message_->setText(QString::fromUtf8("当前版本为最新版本，不需要升级，请退出。"));
        offeredCaption_->hide();
        descriptionCaption_->hide();
        okButton_->hide();
        offeredVersion_->hide();
        descriptionEdit_->hide();
        cancelButton_->setText(QString::fromUtf8("退出"));
    }
    // The versions are filled in even when the offered one is hidden, so both labels always
    // reflect the fields.
    ownVersion_->setText(QString::fromUtf8(kProgramVersion));
    offeredVersion_->setText(QString::fromStdString(version));
    closeButton_.LoadStdImage(3006, SkinModule());
    descriptionEdit_->setPlainText(QString::fromStdString(ExpandLineBreaks(description)));
    return TRUE;
}

// The close button's id ends the dialog with IDCANCEL. Every other command goes to the base
// dialog.
BOOL CVersionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == 1004) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
