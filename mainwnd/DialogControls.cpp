// Check box clicks reach the parent as WM_COMMAND (BN_CLICKED with the control id).
#include "mainwnd/DialogControls.h"

CCheckBox::CCheckBox(QWidget* parent) : CWndImpl<QCheckBox>(parent) {
    QObject::connect(this, &QCheckBox::clicked, this, [this] {
        if (CWnd* owner = GetParent()) {
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID()), BN_CLICKED),
                               HwndToLParam(GetSafeHwnd()));
        }
    });
}
