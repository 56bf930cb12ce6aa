// The dialed-number offer strip.
#include "mainwnd/dial/CAutoAddDialedNumberDlg.h"

#include "core/dial/DialText.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

// The child objects exist from construction, but they get their ids and places only in
// OnInitDialog.
CAutoAddDialedNumberDlg::CAutoAddDialedNumberDlg(DialService& service, QWidget* parent)
    : CBitmapDialog(kTemplateId, parent),
      service_(service),
      close_(new CGdipButton(this)),
      offer_(new CLabel(this)),
      lowBalance_(new CLabel(this)),
      icon_(new CGdipButton(this)),
      noMore_(new CLabel(this)) {}

BOOL CAutoAddDialedNumberDlg::OnInitDialog() {
    MarkSessionWindow(*this);
    CBitmapDialog::OnInitDialog();
    SetBitmap(238);
    // Without the background picture, the size falls back to 151 x 32 dialog units mapped to
    // pixels.
    resize(Background().isNull() ? MapDialogRect(QRect(0, 0, 151, 32)).size() : Background().size());
    // The picture's rounded corners are the window's.
    regionFromBitmap = TRUE;
    keyColor = 255;
    // The region is built after both settings above have been made.
    UpdateWindowRegion();
    icon_->CreateControl(this, kIconId, MapDialogRect(QRect(6, 6, 14, 12)));
    offer_->CreateControl(this, kOfferId, MapDialogRect(QRect(20, 7, 110, 9)));
    // The low-balance label takes the same rectangle as the offer label; SetNumber and
    // ShowLowBalance swap which of the two is shown.
    lowBalance_->CreateControl(this, kLowBalanceId, MapDialogRect(QRect(20, 7, 110, 9)), false);
    noMore_->CreateControl(this, kNoMoreId, MapDialogRect(QRect(110, 19, 41, 8)));
    close_->CreateControl(this, kCloseId, MapDialogRect(QRect(137, 1, 14, 11)));
    icon_->LoadStdImage(3049, SkinModule());
    close_->LoadStdImage(3050, SkinModule());
    // All three labels are transparent links in one font, so the strip's picture shows behind them
    // and their clicks come to OnNotify as NM_LINKCLICK.
    for (CLabel* label : {offer_, lowBalance_, noMore_}) {
        label->SetFontName("宋体")
            .SetTransparent(TRUE)
            .SetLink(TRUE, TRUE)
            .SetLinkCursor(Qt::PointingHandCursor);
        label->SetTextColor(0);
    }
    // Only the switch-off link turns red; the other two keep the black set in the loop.
    noMore_->SetTextColor(0xFF0000).SetText("不再提示");
    return TRUE;
}

void CAutoAddDialedNumberDlg::SetNumber(const std::string& number) {
    // number_ keeps the trimmed form, so the add-contact hook later gets the same number the label
    // shows.
    number_ = OfferedNumber(number);
    // The switch-off link is given its text and shown again because ShowLowBalance empties and
    // hides it.
    noMore_->SetText("不再提示");
    noMore_->ShowWindow(SW_SHOW);
    lowBalance_->ShowWindow(SW_HIDE);
    offer_->SetText("将" + number_ + "添加到通讯录");
    offer_->ShowWindow(SW_SHOW);
    offer_->Invalidate();
}

void CAutoAddDialedNumberDlg::ShowLowBalance() {
    // The switch-off link belongs to the number offer only, so in warning mode it is emptied and
    // hidden.
    noMore_->SetText("");
    noMore_->ShowWindow(SW_HIDE);
    offer_->ShowWindow(SW_HIDE);
    lowBalance_->SetText("您的余额过低，请及时充值！");
    lowBalance_->ShowWindow(SW_SHOW);
    lowBalance_->Invalidate();
}

void CAutoAddDialedNumberDlg::HideLowBalance() {
    // A hidden strip, or one showing a number offer, is left alone; only a visible warning is
    // dismissed.
    if (!isHidden() && !lowBalance_->isHidden()) {
        Dismiss();
    }
}

void CAutoAddDialedNumberDlg::Dismiss() {
    ShowWindow(SW_HIDE);
    // With a parent that is not a CDialog, or one without control 1047, only the strip hides.
    if (auto* panel = dynamic_cast<CDialog*>(GetParent())) {
        if (CWnd* status = panel->GetDlgItem(1047)) {
            status->ShowWindow(SW_SHOW);
        }
    }
}

BOOL CAutoAddDialedNumberDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The close button goes through Dismiss, so the status label comes back just as after a link
    // click.
    if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) {
        Dismiss();
        return TRUE;
    }
    return CBitmapDialog::OnCommand(wParam, lParam);
}

BOOL CAutoAddDialedNumberDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    service_.CheckUiThread();
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // A null header or any code other than a link click goes to the base class.
    if (!header || header->code != NM_LINKCLICK) {
        return CBitmapDialog::OnNotify(wParam, lParam, result);
    }
    switch (header->idFrom) {
        case kOfferId:
            Dismiss();
            // Dismiss runs first; with no addContact hook set, the click only dismisses the strip.
            if (service_.Hooks().addContact) {
                service_.Hooks().addContact(number_);
            }
            return TRUE;
        case kLowBalanceId:
            // The recharge link hides the strip with ShowWindow, not Dismiss, so the status label
            // is not shown again here.
            ShowWindow(SW_HIDE);
            if (service_.Hooks().openRecharge) {
                service_.Hooks().openRecharge();
            }
            return TRUE;
        case kNoMoreId:
            // The switch-off goes to the service before the strip is dismissed; the strip itself
            // keeps no flag for it.
            service_.SetAutoAddDialedNumber(false);
            Dismiss();
            return TRUE;
        default:
            return CBitmapDialog::OnNotify(wParam, lParam, result);
    }
}
