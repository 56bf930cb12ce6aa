// The balance box.
#include "account/CBalanceDlg.h"

#include <QPushButton>

#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

// Lays out the box in dialog units mapped to pixels, with a 32-pixel icon, the wrapping text, OK
// and a close button.
CBalanceDlg::CBalanceDlg(QWidget* owner)
    : CExDialog(kTemplateId, owner), close_(new CGdipButton(this)), textLabel_(new QLabel(this)) {
    MarkSessionWindow(*this);
    resize(MapDialogRect(QRect(0, 0, 310, 76)).size());
    auto* icon = new QLabel(this);
    icon->setGeometry(MapDialogRect(QRect(10, 24, 20, 20)));
    icon->setPixmap(QPixmap::fromImage(ProgramModule().LoadIcon(228))
                        .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    textLabel_->setGeometry(MapDialogRect(QRect(38, 24, 262, 22)));
    // Plain text, so the balance sentence is never read as rich text markup.
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    textLabel_->setObjectName("balance_text_1119");
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(MapDialogRect(QRect(250, 54, 50, 15)));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    // The close button sits at the top right, 36 pixels in from the right edge of the resized box.
    close_->CreateControl(this, 1004, QRect(width() - 36, 0, 35, 20));
}

BOOL CBalanceDlg::OnInitDialog() {
    CExDialog::OnInitDialog();
    close_->LoadStdImage(3006, SkinModule());
    // Text set before the dialog initialised is applied again here; without a SetBalanceText call
    // the box shows the failure sentence text_ starts with.
    textLabel_->setText(QString::fromStdString(text_));
    title = QString::fromUtf8("余额查询");
    return TRUE;
}

void CBalanceDlg::SetBalanceText(const std::string& text) {
    text_ = text;
    textLabel_->setText(QString::fromStdString(text_));
}

BOOL CBalanceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The close button ends the box with IDCANCEL, while OK ends it with IDOK.
    if (LOWORD(wParam) == 1004 && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    return CExDialog::OnCommand(wParam, lParam);
}
