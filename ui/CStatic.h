// The static-control base: a style word (SS_*) and the window text, painted by the derived class.
#pragma once

#include <QWidget>

#include "ui/CWnd.h"

inline constexpr UINT SS_LEFT = 0x0000;
inline constexpr UINT SS_CENTER = 0x0001;
inline constexpr UINT SS_RIGHT = 0x0002;
inline constexpr UINT SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr UINT SS_TYPEMASK = 0x001F;
inline constexpr UINT SS_NOTIFY = 0x0100;
inline constexpr UINT SS_CENTERIMAGE = 0x0200;

class CStatic : public CWndImpl<QWidget> {
public:
    explicit CStatic(QWidget* parent = nullptr) : CWndImpl<QWidget>(parent) {}

    UINT GetStyle() const { return style_; }
    void ModifyStyle(UINT remove, UINT add) { style_ = (style_ & ~remove) | add; }

protected:
    void OnTextChanged() override { update(); }

private:
    UINT style_ = SS_LEFT;
};
