// The about box.
#include "options/CAbout.h"

#include <QUrl>

#include "app/PreferenceSetting.h"
#include "ui/LinkOpener.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const QRect& rect, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAbout::CAbout(std::string siteBase, QWidget* parent)
    : CExDialog(100, parent), siteBase_(std::move(siteBase)) {
    // The agreement is loaded once here and only shown in OnInitDialog, where its raw bytes are
    // taken as UTF-8.
    const QByteArray text = ProgramModule().LoadRaw("TXT", 224);
    agreement_ = text.toStdString();
    // Every rectangle here is in dialog units; MapDialogRect turns them into pixels, so the layout
    // scales with the dialog font.
    resize(MapDialogRect(QRect(0, 0, 293, 215)).size());
    // Control id 1115 is the id OnNotify matches to open the web site, so the two must stay equal.
    link_.CreateControl(this, 1115, MapDialogRect(QRect(15, 25, 120, 9)));
    version_ = MakeLabel(this, MapDialogRect(QRect(15, 38, 134, 9)), "");
    rights_ = MakeLabel(this, MapDialogRect(QRect(15, 50, 136, 9)), "");
    MakeLabel(this, MapDialogRect(QRect(15, 64, 153, 9)), "Quillo 开发者保留对本软件的全部权利。");
    MakeLabel(this, MapDialogRect(QRect(15, 78, 245, 23)),
              "本软件中使用到的手机通信技术及网络电话等方面通信技术及知识产权属于对应的合作伙伴所有。");
    agreementBox_ = new QPlainTextEdit(this);
    agreementBox_->setGeometry(MapDialogRect(QRect(15, 103, 266, 87)));
    // Typing changes nothing; scrolling and selecting still work.
    agreementBox_->setReadOnly(true);
    agreementBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(MapDialogRect(QRect(231, 195, 50, 16)));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    // Id 1004 is caught in OnCommand and closes the box as a cancel.
    closeButton_.CreateControl(this, 1004, MapDialogRect(QRect(265, 0, 23, 11)));
    // The picture button's clicks (id 1036) are taken in OnCommand and do nothing.
    pictureButton_.CreateControl(this, 1036, MapDialogRect(QRect(142, 15, 136, 50)));
}

BOOL CAbout::OnInitDialog() {
    CExDialog::OnInitDialog();
    // Only the host of the site address goes into the link text; the scheme, port and trailing
    // slash of SiteUrl are left out.
    const QUrl site(QString::fromStdString(SiteUrl()));
    link_.SetText("官网: " + site.host().toStdString())
        .SetTextColor(0xBBC716)
        .SetFontUnderline(TRUE)
        .SetLink(TRUE, TRUE)
        .SetLinkCursor(Qt::PointingHandCursor)
        .SetTransparent(TRUE);  // over the dialog's white area
    version_->setText(QString::fromUtf8("Quillo 版本信息： %1").arg(QString::fromUtf8(kProgramVersion)));
    title = QString::fromUtf8("关于Quillo");
    setWindowTitle(title);
    rights_->setText(QString::fromUtf8("版权所有 © Quillo 开发者"));
    closeButton_.LoadStdImage(3006, SkinModule());
    pictureButton_.LoadStdImage(3039, SkinModule());
    agreementBox_->setPlainText(QString::fromUtf8(agreement_.data(), static_cast<int>(agreement_.size())));
    // The picture's rectangle overlaps the right ends of the version and link lines, so it is
    // raised to stay on top of them.
    pictureButton_.raise();
    return TRUE;
}

BOOL CAbout::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case 1004:
            EndDialog(IDCANCEL);
            return TRUE;
        case 1036:
            return TRUE;  // the picture does nothing
        default:
            return CExDialog::OnCommand(wParam, lParam);
    }
}

BOOL CAbout::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (static_cast<int>(wParam) == 1115) {
        // Any notification from the link control opens the same page the link text names.
        OpenLink(QUrl(QString::fromStdString(SiteUrl())));
        return TRUE;
    }
    return CExDialog::OnNotify(wParam, lParam, result);
}
