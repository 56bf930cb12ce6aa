// The push-button base: clicks reach the parent as WM_COMMAND (BN_CLICKED, the control id, the
// button's handle); hover state and the tooltip text are kept here for the painted buttons.
#pragma once

#include <QAbstractButton>
#include <string>

#include "ui/CWnd.h"

class CButton : public CWndImpl<QAbstractButton> {
public:
    explicit CButton(QWidget* parent = nullptr);

    bool IsHover() const { return hover_; }
    // Stores the tooltip text; an empty text shows no tooltip.
    void SetToolTipText(const std::string& text, bool activate = true);
    const std::string& ToolTipText() const { return tipText_; }
    // True once a non-empty tooltip has been made.
    bool HasToolTip() const { return !toolTip().isEmpty(); }
    // "Pushed" look (BM_SETSTATE).
    void SetState(bool pushed) { setDown(pushed); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void OnMouseHover();
    virtual void OnMouseLeave();
    void OnTextChanged() override { update(); }

    bool hover_ = false;
    std::string tipText_;
};
