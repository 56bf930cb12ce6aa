// The low-balance notice.
#include "account/CSysNotifyDlg.h"

#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"

CSysNotifyDlg::CSysNotifyDlg(std::function<void()> openRecharge, QWidget* owner)
    : CBitmapDialog(kTemplateId, owner),
      openRecharge_(std::move(openRecharge)),
      link_(new CLabel(this)),
      icon_(new CGdipButton(this)),
      close_(new CGdipButton(this)) {
    MarkSessionWindow(*this);
    // A strip that follows the main window, not a window of its own in the task bar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

// The control layout and images are set here, during initialisation, rather than in the
// constructor.
BOOL CSysNotifyDlg::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    SetBitmap(238);
    // Falls back to 151 by 32 dialog units when the background bitmap did not load.
    resize(Background().isNull() ? MapDialogRect(QRect(0, 0, 151, 32)).size() : Background().size());
    // The window's shape is cut from the bitmap, leaving out pixels of key colour 255;
    // UpdateWindowRegion must come after the resize and these settings.
    regionFromBitmap = TRUE;
    keyColor = 255;
    UpdateWindowRegion();
    icon_->CreateControl(this, kIconId, MapDialogRect(QRect(6, 6, 14, 12)));
    link_->CreateControl(this, kLinkId, MapDialogRect(QRect(24, 10, 110, 10)));
    close_->CreateControl(this, kCloseId, MapDialogRect(QRect(137, 1, 14, 11)));
    icon_->LoadStdImage(3049, SkinModule());
    close_->LoadStdImage(3050, SkinModule());
    link_->SetFontName("宋体")
        .SetFontSize(9)
        .SetTransparent(TRUE)
        .SetLink(TRUE, TRUE)
        .SetLinkCursor(Qt::PointingHandCursor);
    link_->SetTextColor(0).SetText("您的余额过低，请及时充值！");
    return TRUE;
}

BOOL CSysNotifyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) {
        // Hides only the window; the owner's shown flag and the dial panel's offer are left as
        // they are.
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    return CBitmapDialog::OnCommand(wParam, lParam);
}

BOOL CSysNotifyDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_LINKCLICK && header->idFrom == kLinkId) {
        // The notice is hidden before the callback runs; with no callback the link only hides it.
        ShowWindow(SW_HIDE);
        if (openRecharge_) {
            openRecharge_();
        }
        return TRUE;
    }
    return CBitmapDialog::OnNotify(wParam, lParam, result);
}
