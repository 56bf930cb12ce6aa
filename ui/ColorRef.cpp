// COLORREF conversions and the fixed system colour table.
#include "ui/ColorRef.h"

QColor ColorRefToQColor(COLORREF colour) {
    // QColor's alpha defaults to opaque.
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF QColorToColorRef(const QColor& colour) {
    // Alpha is dropped; only the three channels are kept.
    return RGB(colour.red(), colour.green(), colour.blue());
}

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_MENU:
        case COLOR_BTNFACE:
            return RGB(0xF0, 0xF0, 0xF0);
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
            return RGB(0xFF, 0xFF, 0xFF);
        case COLOR_GRAYTEXT:
            return RGB(0x6D, 0x6D, 0x6D);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
        // Indices not listed fall through to black, the same as the text colours.
        default:
            return RGB(0, 0, 0);
    }
}
