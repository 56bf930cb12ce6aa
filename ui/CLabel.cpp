// Painting, setters and clicks of CLabel.
#include "ui/CLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "ui/ColorRef.h"
#include "ui/LinkOpener.h"
#include "ui/WindowRegistry.h"

namespace {
// Text and background flashing share this one timer, so starting either stops the other.
constexpr UINT_PTR kFlashTimer = 1;
}

CLabel::CLabel(QWidget* parent)
    : CStatic(parent), textColor_(GetSysColor(COLOR_WINDOWTEXT)), faceColor_(GetSysColor(COLOR_BTNFACE)) {
    // The parent's font is copied once; later changes to the parent font do not reach the label.
    font_ = parent ? parent->font() : QFont();
}

// SS_CENTERIMAGE replaces the whole format, dropping word break and tab expansion.
// SS_RIGHT|SS_CENTERIMAGE with "a\tb" gives DT_CENTER|DT_VCENTER|DT_SINGLELINE, and with text
// holding "\r\n" it gives DT_CENTER alone.
UINT CLabel::ComputeFormat(UINT style, const std::string& text) {
    UINT format;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            format = DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format = DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format = DT_LEFT;
            break;
        default:
            format = DT_WORDBREAK;
            break;
    }
    if (text.find('\t') != std::string::npos) {
        format |= DT_EXPANDTABS;
    }
    if (style & SS_CENTERIMAGE) {
        format =
            text.find("\r\n") != std::string::npos ? DT_CENTER : (DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    return format;
}

// Colours step in 8.8 fixed point over at most 100 bands, with the last band stretched to the full
// width. For width 250 there are 100 bands 2 pixels wide, and the last runs from 198 to 250. Red
// going from 0 to 255 steps by 652, so the last band is red 252, not 255. A width of zero or less
// gives no bands.
std::vector<CLabel::Band> CLabel::GradientBands(int width, COLORREF start, COLORREF end) {
    std::vector<Band> bands;
    const int n = std::min(width, 100);
    if (n <= 0) {
        return bands;
    }
    const int divisor = n < 2 ? 1 : n;
    const int bandWidth = width / divisor;
    int r = GetRValue(start) * 256, g = GetGValue(start) * 256, b = GetBValue(start) * 256;
    const int dr = (GetRValue(end) - GetRValue(start)) * 256 / divisor;
    const int dg = (GetGValue(end) - GetGValue(start)) * 256 / divisor;
    const int db = (GetBValue(end) - GetBValue(start)) * 256 / divisor;
    for (int i = 0; i < n; ++i) {
        const int left = i * bandWidth;
        const int right = i == n - 1 ? width : left + bandWidth;
        bands.push_back({left, right, RGB(r / 256, g / 256, b / 256)});
        r += dr;
        g += dg;
        b += db;
    }
    return bands;
}

// Repaints at once and also has the parent redraw the area under the label, which a transparent
// label shows through.
void CLabel::UpdateSurface() {
    repaint();
    if (QWidget* parent = parentWidget()) {
        parent->update(geometry());
    }
}

// font_ is read at each paint, so a repaint is all a font change needs.
void CLabel::RebuildFont() {
    UpdateSurface();
}

CLabel& CLabel::SetBkColor(COLORREF colour, COLORREF endColour, BOOL gradient) {
    bkColor_ = colour;
    gradientEnd_ = endColour;
    gradient_ = gradient != FALSE;
    // The brush flag is only for a solid colour; with a gradient, the off phase of a text flash
    // falls back to black (see CurrentTextColor).
    hasBkBrush_ = !gradient_;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetTextColor(COLORREF colour) {
    textColor_ = colour;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetText(const std::string& text) {
    SetWindowText(text);
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetFontBold(BOOL bold) {
    font_.setWeight(bold ? QFont::Bold : QFont::Normal);
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetFontName(const std::string& face) {
    // A face name holds at most 31 characters.
    font_.setFamily(QString::fromStdString(face).left(31));
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetFontUnderline(BOOL underline) {
    font_.setUnderline(underline != FALSE);
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetFontItalic(BOOL italic) {
    font_.setItalic(italic != FALSE);
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetFontSize(int points) {
    // Points at the 96-dpi screen the windows were laid out for.
    font_.setPixelSize(std::max(1, points * 96 / 72));
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetSunken(BOOL sunken) {
    // Sunken and border give the same one-pixel grey frame; only update() runs, so the parent is
    // not redrawn.
    setProperty("sunken", sunken != FALSE);
    update();
    return *this;
}

CLabel& CLabel::SetBorder(BOOL border) {
    setProperty("border", border != FALSE);
    update();
    return *this;
}

CLabel& CLabel::SetTransparent(BOOL transparent) {
    transparent_ = transparent != FALSE;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::FlashText(BOOL flash) {
    if (timerOn_) {
        KillTimer(kFlashTimer);
        timerOn_ = false;
    }
    if (flash) {
        // The first tick after start turns flashState_ true; until then the text is in its off
        // phase.
        flashState_ = false;
        SetTimer(kFlashTimer, 500);
        timerOn_ = true;
        flashType_ = 1;
    } else {
        flashType_ = 0;
    }
    return *this;
}

CLabel& CLabel::FlashBackground(BOOL flash) {
    if (timerOn_) {
        KillTimer(kFlashTimer);
        timerOn_ = false;
    }
    if (flash) {
        flashState_ = false;
        SetTimer(kFlashTimer, 500);
        timerOn_ = true;
        flashType_ = 2;
    } else {
        // Stopping leaves the label in its normal look at the next paint.
        flashType_ = 0;
    }
    return *this;
}

CLabel& CLabel::SetLink(BOOL link, BOOL notifyParent) {
    // linkType_ 1 opens a web target and 2 a mail address; SS_NOTIFY is added while a link is on
    // and removed when it is off.
    linkType_ = link ? 1 : 0;
    notifyParent_ = notifyParent != FALSE;
    ModifyStyle(link ? 0 : SS_NOTIFY, link ? SS_NOTIFY : 0);
    return *this;
}

CLabel& CLabel::SetLinkCursor(const QCursor& cursor) {
    setCursor(cursor);
    return *this;
}

CLabel& CLabel::SetFont3D(BOOL enable, BOOL downRight) {
    text3D_ = enable != FALSE;
    direction3D_ = downRight != FALSE;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetRotationAngle(int degrees, BOOL enable) {
    rotation_ = degrees;
    rotated_ = enable != FALSE;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetText3DHiliteColor(COLORREF colour) {
    hiliteColor_ = colour;
    UpdateSurface();
    return *this;
}

CLabel& CLabel::SetLabelFont(const QFont& font) {
    font_ = font;
    RebuildFont();
    return *this;
}

CLabel& CLabel::SetMailLink(BOOL enable, BOOL notifyParent) {
    linkType_ = enable ? 2 : 0;
    notifyParent_ = notifyParent != FALSE;
    ModifyStyle(enable ? 0 : SS_NOTIFY, enable ? SS_NOTIFY : 0);
    return *this;
}

CLabel& CLabel::SetLinkTarget(const std::string& target) {
    linkTarget_ = target;
    return *this;
}

// In the off phase of a text flash the text takes the solid background colour, or black without
// one, so it blends into the background instead of showing its own colour.
COLORREF CLabel::CurrentTextColor() const {
    if (flashType_ == 1 && !flashState_) {
        return hasBkBrush_ ? bkColor_ : 0;
    }
    return textColor_;
}

void CLabel::OnTimer(UINT_PTR id) {
    if (id == kFlashTimer) {
        // Each 500 ms tick toggles the phase and redraws the label and the area under it.
        flashState_ = !flashState_;
        UpdateSurface();
    }
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect client = rect();
    // A transparent label fills nothing, leaving whatever the parent painted under it.
    if (!transparent_) {
        if (gradient_) {
            for (const Band& band : GradientBands(client.width(), bkColor_, gradientEnd_)) {
                p.fillRect(QRect(band.left, 0, band.right - band.left, client.height()),
                           ColorRefToQColor(band.colour));
            }
        } else {
            // Without a colour of its own (SetBkColor not called, or called with a gradient), the
            // label fills with the system face colour read at construction.
            p.fillRect(client, ColorRefToQColor(hasBkBrush_ ? bkColor_ : faceColor_));
        }
    }
    if (property("border").toBool() || property("sunken").toBool()) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
    p.setFont(font_);
    const QString text = QString::fromStdString(text_);
    // Rotated text starts its baseline at the client centre and ignores the style format and the
    // 3D highlight.
    if (rotated_) {
        p.save();
        p.translate(client.center());
        p.rotate(-rotation_);
        p.setPen(ColorRefToQColor(CurrentTextColor()));
        p.drawText(QPoint(0, 0), text);
        p.restore();
        return;
    }
    const UINT format = ComputeFormat(GetStyle(), text_);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    if (format & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS) {
        flags |= Qt::TextExpandTabs;
    }
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
    }
    QString shown = text;
    // "\r\n" is turned into "\n" so that each Windows line break counts as one line.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    p.setPen(ColorRefToQColor(CurrentTextColor()));
    p.drawText(client, flags, shown);
    // The highlight is drawn after the main text, one pixel off, so it lies on top of it.
    if (text3D_) {
        p.setPen(ColorRefToQColor(hiliteColor_));
        p.drawText(client.translated(direction3D_ ? QPoint(1, 1) : QPoint(-1, -1)), flags, shown);
    }
}

void CLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Notifying the parent takes precedence: the label then sends WM_NOTIFY with NM_LINKCLICK
        // and opens nothing itself.
        if (notifyParent_) {
            if (CWnd* parentWindow = GetParent()) {
                NMHDR header{GetSafeHwnd(), static_cast<UINT_PTR>(GetDlgCtrlID()), NM_LINKCLICK};
                ::SendMessage(parentWindow->GetSafeHwnd(), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()),
                              reinterpret_cast<LPARAM>(&header));
            }
        } else if (linkType_ == 1) {
            // A web link without a target opens the label's own text.
            OpenLink(QUrl(QString::fromStdString(linkTarget_.empty() ? text_ : linkTarget_)));
        } else if (linkType_ == 2) {
            OpenLink(QUrl(QStringLiteral("mailto:") + QString::fromStdString(text_)));
        }
    }
    // The base handler runs for every press, including non-left buttons.
    CStatic::mousePressEvent(event);
}
