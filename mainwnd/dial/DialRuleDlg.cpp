// The dial rule pop-up.
#include "mainwnd/dial/DialRuleDlg.h"

#include <QPainter>

#include "ui/CButton.h"
#include "ui/SharedResources.h"

namespace {

struct RuleText {
    int id;
    QRect dialogUnits;
    const char* text;
    bool centred;
};

const RuleText kTexts[] = {
    {DialRuleDlg::kTitleId, QRect(19, 4, 110, 10), "拨号规则(客服热线: 80000)", true},
    {DialRuleDlg::kMobileId, QRect(7, 21, 140, 21), "1.手机拨打方法: 直接输入手机号码", false},
    {DialRuleDlg::kFixedId, QRect(7, 43, 142, 22), "2. 国内固话拨打方法：直接输入区号加电话号码", false},
    {DialRuleDlg::kPcId, QRect(7, 71, 140, 21), "3. PC用户拨打方法：直接输入对方业务账号", false},
};

// The "X": an invisible hit area, since the picture carries the mark.
class CloseArea : public CButton {
public:
    using CButton::CButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// A tool window with no frame that stays above other windows; the translucent background lets the
// picture's alpha show through, so areas outside the skin's shape are see-through.
DialRuleDlg::DialRuleDlg(QWidget* parent) : CDialog(kTemplateId, parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

BOOL DialRuleDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Compose must run before the resize, since the dialog takes its size from the composed
    // picture.
    Compose();
    resize(picture_.size());
    (new CloseArea(this))->CreateControl(this, kCloseId, MapDialogRect(QRect(135, 1, 16, 10)));
    return TRUE;
}

void DialRuleDlg::Compose() {
    QImage skin = SkinModule().LoadPng(3031);
    // Without the skin PNG, the picture falls back to the 151 x 121 dialog-unit area, mapped to
    // pixels, and the texts are drawn on a transparent ground.
    const QSize size = skin.isNull() ? MapDialogRect(QRect(0, 0, 151, 121)).size() : skin.size();
    picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::transparent);
    QPainter p(&picture_);
    if (!skin.isNull()) {
        p.drawImage(0, 0, skin);
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = MakeFont(12, 400, "宋体");
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 254));
    // Each text's dialog-unit box is mapped to pixels here and word-wrapped inside it, so a long
    // line breaks within its box instead of running past it.
    for (const RuleText& t : kTexts) {
        p.drawText(MapDialogRect(t.dialogUnits),
                   (t.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromUtf8(t.text));
    }
}

void DialRuleDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode writes the picture's pixels, alpha included, in place of what is there instead
    // of blending over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, picture_);
}

void DialRuleDlg::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // Each show restarts the hide timer, so the pop-up stays up for kHideMs from the latest show.
    SetTimer(kHideTimer, kHideMs);
}

void DialRuleDlg::hideEvent(QHideEvent* event) {
    // Killing the timer on hide keeps a pending tick from firing after the pop-up has already
    // gone.
    KillTimer(kHideTimer);
    CDialog::hideEvent(event);
}

void DialRuleDlg::OnTimer(UINT_PTR id) {
    if (id == kHideTimer) {
        // The timer is killed before hiding so that it acts as a one-shot.
        KillTimer(kHideTimer);
        ShowWindow(SW_HIDE);
    }
}

BOOL DialRuleDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A click on the close area is consumed here, and every other command goes to the base dialog.
    if (LOWORD(wParam) == kCloseId) {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
