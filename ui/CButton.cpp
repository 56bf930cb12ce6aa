// Click notification, hover tracking and tooltips of the painted buttons.
#include "ui/CButton.h"

#include "ui/WindowRegistry.h"

CButton::CButton(QWidget* parent) : CWndImpl<QAbstractButton>(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (CWnd* parentWindow = GetParent()) {
            ::SendMessage(parentWindow->GetSafeHwnd(), WM_COMMAND,
                          MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID()), BN_CLICKED),
                          HwndToLParam(GetSafeHwnd()));
        }
    });
}

void CButton::SetToolTipText(const std::string& text, bool activate) {
    if (text.empty()) {
        return;
    }
    tipText_ = text;
    setToolTip(activate ? QString::fromStdString(text) : QString());
}

void CButton::enterEvent(QEnterEvent* event) {
    CWndImpl<QAbstractButton>::enterEvent(event);
    OnMouseHover();
}

void CButton::leaveEvent(QEvent* event) {
    CWndImpl<QAbstractButton>::leaveEvent(event);
    OnMouseLeave();
}

void CButton::OnMouseHover() {
    hover_ = true;
    // The tooltip is made again from the text at each hover; nothing for an empty text.
    setToolTip(tipText_.empty() ? QString() : QString::fromStdString(tipText_));
    update();
}

void CButton::OnMouseLeave() {
    hover_ = false;
    update();
}
