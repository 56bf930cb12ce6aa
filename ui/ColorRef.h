// COLORREF (0x00BBGGRR) to and from QColor, and the fixed system colours the controls use.
#pragma once

#include <QColor>

#include "ui/WinTypes.h"

QColor ColorRefToQColor(COLORREF colour);
COLORREF QColorToColorRef(const QColor& colour);

inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;

// The classic light scheme; one fixed table, so that pictures do not depend on the desktop theme.
COLORREF GetSysColor(int index);
