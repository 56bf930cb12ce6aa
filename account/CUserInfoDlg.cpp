// The account pop-up.
#include "account/CUserInfoDlg.h"

#include <QCursor>
#include <QShowEvent>

#include "account/PopupPlacement.h"
#include "core/account/AccountService.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

namespace {

// Makes a transparent 9-point label with text colour 0x333333 and an optional text, parented to
// the parent's widget.
CLabel* Static(CWnd* parent, int id, const QRect& rect, const std::string& text = {}) {
    auto* label = new CLabel(parent->Widget());
    label->CreateControl(parent, id, rect);
    label->SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE);
    label->SetTextColor(0x333333).SetText(text);
    return label;
}

}  // namespace

CUserInfoDlg::CUserInfoDlg(AccountService& service, Context context, QWidget* owner)
    : CBitmapDialog(kTemplateId, owner),
      service_(service),
      context_(std::move(context)),
      levelButton_(new CGdipButton(this)),
      portraitButton_(new CPngButton(this)) {
    MarkSessionWindow(*this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Registered for balance callbacks from construction on; the destructor removes it.
    service_.AddView(this);
}

CUserInfoDlg::~CUserInfoDlg() {
    service_.RemoveView(this);
}

// Five level names have their own icon; any other name, the empty one included, gets 3040, the
// same as the levelIcon_ default.
int CUserInfoDlg::LevelIcon(const std::string& levelName) {
    if (levelName == "普通用户") {
        return 3041;
    }
    if (levelName == "黄金贵宾用户") {
        return 3042;
    }
    if (levelName == "白金贵宾用户") {
        return 3043;
    }
    if (levelName == "钻石贵宾用户") {
        return 3044;
    }
    if (levelName == "皇冠至尊") {
        return 3009;
    }
    return 3040;
}

BOOL CUserInfoDlg::OnInitDialog() {
    service_.CheckUiThread();
    CBitmapDialog::OnInitDialog();
    SetBitmap(231);
    // Falls back to 185 by 103 dialog units when the background bitmap did not load.
    resize(Background().isNull() ? MapDialogRect(QRect(0, 0, 185, 103)).size() : Background().size());
    regionFromBitmap = TRUE;
    keyColor = 255;
    UpdateWindowRegion();
    portraitButton_->CreateControl(this, 1061, QRect(14, 36, 40, 40));
    account_ = Static(this, 1084, QRect(62, 36, 150, 16));
    level_ = Static(this, 1088, QRect(62, 56, 150, 16));
    levelButton_->CreateControl(this, 1110, QRect(216, 54, 20, 20));
    Static(this, 1086, QRect(20, 84, 76, 16), "本金余额：");
    principal_ = Static(this, 1124, QRect(98, 84, 160, 16));
    Static(this, 1089, QRect(20, 102, 76, 16), "赠送金额：");
    bonus_ = Static(this, 1121, QRect(98, 102, 160, 16));
    Static(this, 1090, QRect(20, 120, 76, 16), "总  余  额：");
    total_ = Static(this, 1117, QRect(98, 120, 160, 16));
    link_ = Static(this, 1171, QRect(180, 134, 90, 16), "修改个人资料");
    link_->SetLink(TRUE, TRUE).SetFontUnderline(TRUE).SetLinkCursor(Qt::PointingHandCursor);
    link_->SetTextColor(0xC06000);
    // Fills the account and level before the first show, with the amounts blank.
    Refresh();
    return TRUE;
}

void CUserInfoDlg::Refresh() {
    // Without a userName callback the account line is empty.
    const std::string name = context_.userName ? context_.userName() : std::string();
    service_.CheckUiThread();
    const std::string levelName = service_.UserLevelName();
    levelIcon_ = LevelIcon(levelName);
    account_->SetText(name);
    level_->SetText(levelName);
    levelButton_->LoadStdImage(levelIcon_, SkinModule());
    levelButton_->SetToolTipText(levelName);
    // A portrait of 0 means none was set, so the default image 3226 is shown instead.
    const int portrait = portrait_ == 0 ? 3226 : portrait_;
    portraitButton_->SetImages(portrait, portrait, portrait, SkinModule());
    // The amounts are blanked and balanceShown_ is cleared, so an OnBalanceUnconfirmed that
    // arrives before the new balance does not put the old amounts back.
    ApplyAmounts({}, {}, {});
    balanceShown_ = false;
}

void CUserInfoDlg::SetPortrait(int id) {
    portrait_ = id;
    const int portrait = portrait_ == 0 ? 3226 : portrait_;
    portraitButton_->SetImages(portrait, portrait, portrait, SkinModule());
}

void CUserInfoDlg::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    // account_ is null until OnInitDialog, and spontaneous shows are skipped; every other show
    // refreshes and asks again, and the answer arrives through OnBalance.
    if (account_ && !event->spontaneous()) {
        Refresh();
        service_.QueryBalance();
    }
}

void CUserInfoDlg::enterEvent(QEnterEvent* event) {
    CBitmapDialog::enterEvent(event);
    if (context_.pointerEntered) {
        context_.pointerEntered();
    }
}

void CUserInfoDlg::leaveEvent(QEvent* event) {
    CBitmapDialog::leaveEvent(event);
    // Hides only when the pointer is not still inside the frame by PointerStillInside's test.
    if (!PointerStillInside(frameGeometry(), QCursor::pos())) {
        hide();
    }
}

BOOL CUserInfoDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Link 1171 opens the own profile; without that callback the click is still swallowed.
    if (header && header->code == NM_LINKCLICK && header->idFrom == 1171) {
        if (context_.showOwnProfile) {
            context_.showOwnProfile();
        }
        return TRUE;
    }
    return CBitmapDialog::OnNotify(wParam, lParam, result);
}

void CUserInfoDlg::OnBalance(const balance::Reading& balance) {
    service_.CheckUiThread();
    balance_ = balance;
    balanceShown_ = true;
    ShowBalance();
}

void CUserInfoDlg::OnBalanceUnconfirmed(bool unconfirmed) {
    service_.CheckUiThread();
    balanceUnconfirmed_ = unconfirmed;
    // Nothing is redrawn while the amounts are blank, since ShowBalance would otherwise show the
    // last reading again.
    if (balanceShown_) {
        ShowBalance();
    }
}

void CUserInfoDlg::ShowBalance() {
    // The bonus is not what an SMS or a recharge changes.
    const std::string mark = balanceUnconfirmed_ ? balance::kUnconfirmedMark : "";
    ApplyAmounts(balance_.principal + "元" + mark, balance_.bonus + "元", balance_.total + "元" + mark);
}

void CUserInfoDlg::ApplyAmounts(const std::string& principal, const std::string& bonus,
                                const std::string& total) {
    // principal_ is null until OnInitDialog creates the labels, so an early balance only updates
    // balance_.
    if (!principal_) {
        return;  // not initialised yet: Refresh blanks the amounts anyway
    }
    principal_->SetText(principal);
    bonus_->SetText(bonus);
    total_->SetText(total);
}
