// skinpaint: paints the program's pictures and synthesises its tones, then writes two resource
// collections: the skin library "Pavisk" (PNG, BITMAP, WAVE) and the program's own resources
// (BITMAP, ICON, CURSOR, GIF, MENU, WAVE). Run at build time:
//   skinpaint <output folder> <source folder of res/>
// It writes <output>/Pavisk.qrc and <output>/QuilloRes.qrc with the files they list.
//   skinpaint --adverts <folder>
// paints the simulated operator's advert banners (ad1.gif to ad3.gif, 240 x 60, the size of the
// program's advert places); their output is committed in tools/opsim/adverts/.
//   skinpaint --faces <folder>
// paints the chat faces (1.gif, 2.gif, ...) into the program's "faces" folder.
//   skinpaint --desktop-icons <folder>
// paints the program's icon for the desktop in the hicolor theme's sizes (<n>x<n>/apps/quillo.png).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "Faces.h"
#include "GifWriter.h"
#include "Glyphs.h"
#include "WavWriter.h"

namespace {

// The "Pavisk" palette.
const QColor kBlue(0x2B, 0x7F, 0xD0);
const QColor kBlueDark(0x1B, 0x5E, 0xA6);
const QColor kBlueLight(0x6C, 0xB2, 0xF0);
const QColor kPale(0xEE, 0xF5, 0xFC);
const QColor kGreen(0x2E, 0xAF, 0x5E);
const QColor kRed(0xE0, 0x48, 0x3E);
const QColor kOrange(0xF0, 0x8C, 0x2A);
const QColor kText(0x22, 0x33, 0x44);
// Pure red is the key colour of the keyed window backgrounds. WindowBackground and
// MainWindowBackground leave it only on pixels outside the rounded outline. Any pixel inside that
// comes out exactly this red is moved to (254, 0, 0), so the key marks only the outside.
const QColor kKeyRed(255, 0, 0);

// These are the three looks of a button. The trio helper in PaintSkin paints one picture per look,
// and each painter below turns the look into its own tint, plate or one-pixel press offset.
enum class State { Normal, Hover, Pressed };

// The family is chosen by name and the size is set in pixels, not points, so text size does not
// depend on the screen's resolution. main registers a substitute family for this name before
// painting the two collections.
QFont UiFont(int pixels, bool bold = false) {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The QImage contents are undefined until filled, so every canvas is filled at once. Transparent
// is the default; premultiplied ARGB keeps antialiased edges correct when the picture is later
// drawn onto another image.
QImage Canvas(int w, int h, QColor fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A round badge with a white glyph: the program's and the updater's icons.
QImage AppIcon(int size, QColor c, Glyph g) {
    QImage icon = Canvas(size, size);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight's centre sits up and left of the middle, so the badge looks lit from the
    // top-left.
    QRadialGradient rg(QPointF(size * 0.35, size * 0.3), size * 0.8);
    rg.setColorAt(0, c.lighter(140));
    rg.setColorAt(1, c.darker(110));
    p.setBrush(rg);
    // The border width grows with the size and is at least 1. A 16-pixel icon gets 1 (16/32 = 0.5,
    // raised to 1), and a 256-pixel icon gets 8.
    p.setPen(QPen(c.darker(150), std::max(1.0, size / 32.0)));
    // The ellipse is inset by one pixel so the border is not cut off at the image edge.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // The glyph fills the central 56 percent. At size 64 it is a square of 35.84 pixels starting
    // at 14.08.
    DrawGlyph(p, g, QRectF(size * 0.22, size * 0.22, size * 0.56, size * 0.56), Qt::white);
    return icon;
}

// Hover returns a colour 15 percent lighter and Pressed one 15 percent darker; Normal returns the
// base unchanged.
QColor Tint(QColor base, State s) {
    if (s == State::Hover) {
        return base.lighter(115);
    }
    if (s == State::Pressed) {
        return base.darker(115);
    }
    return base;
}

// A pill-shaped button of a base colour with a glyph and/or a caption.
QImage PillButton(int w, int h, State s, QColor base, Glyph glyph, const QString& text) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = Tint(base, s);
    // The half-pixel offset puts the 1-pixel pen on pixel centres, so the outline is sharp rather
    // than smeared over two pixels.
    QRectF r(0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, c.lighter(125));
    g.setColorAt(0.5, c);
    g.setColorAt(1, c.darker(110));
    p.setBrush(g);
    p.setPen(QPen(c.darker(135), 1));
    // A corner radius of about half the height makes both ends semicircles. For h = 34 the radius
    // is 16.
    p.drawRoundedRect(r, h / 2.0 - 1, h / 2.0 - 1);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    // A translucent white line one pixel inside the outline gives the pill an inner highlight.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), h / 2.0 - 2, h / 2.0 - 2);
    // When pressed, the glyph and caption move one pixel down and right, so the button looks
    // pushed in.
    const int shift = s == State::Pressed ? 1 : 0;
    int x = shift;
    if (!text.isEmpty()) {
        // The caption's size is half the height less one, but never under 11 pixels. A height of
        // 34 gives 16, a height of 24 gives 11, and a height of 32 gives 15.
        p.setFont(UiFont(std::max(11, h / 2 - 1), true));
        const int tw = p.fontMetrics().horizontalAdvance(text);
        // gw is the glyph's side (h - 10) plus a 4-pixel gap before the text. For h = 34 this is
        // 28, and it is 0 when there is no glyph.
        const int gw = glyph == Glyph::None ? 0 : h - 10 + 4;
        // Glyph and caption are centred together as one block. For w = 112, a 32-pixel caption and
        // gw = 28, the block starts at x = 26.
        x += (w - tw - gw) / 2;
        if (glyph != Glyph::None) {
            DrawGlyph(p, glyph, QRectF(x, 5 + shift, h - 10, h - 10), Qt::white);
            x += gw;
        }
        p.setPen(Qt::white);
        // The box is two pixels wider than the measured text, so the caption is never clipped at
        // its last character.
        p.drawText(QRect(x, shift, tw + 2, h), Qt::AlignVCenter | Qt::AlignLeft, text);
    } else if (glyph != Glyph::None) {
        // With no caption, the glyph alone is centred horizontally and keeps a 5-pixel margin at
        // the top and bottom.
        const int gs = h - 10;
        DrawGlyph(p, glyph, QRectF((w - gs) / 2.0 + shift, 5 + shift, gs, gs), Qt::white);
    }
    return image;
}

// A flat icon button: glyph only when normal, a soft rounded highlight under it on hover/press.
QImage IconButton(int w, int h, State s, Glyph glyph, QColor colour, Glyph badge = Glyph::None) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // In the Normal look only the glyph is drawn. Hover and Pressed put a rounded plate under it,
    // and Pressed uses the deeper blue.
    if (s != State::Normal) {
        p.setPen(QPen(QColor(0x6C, 0xB2, 0xF0, 200), 1));
        p.setBrush(s == State::Hover ? QColor(0xDD, 0xEC, 0xFB, 230) : QColor(0xBF, 0xDB, 0xF7, 240));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    }
    // The margin is 12 percent of the shorter side, with a minimum of 2. A 24-pixel button gets a
    // margin of 2.88 and a glyph of 18.24; a 16-pixel button gets 2 and 12.
    const double m = std::max(2.0, std::min(w, h) * 0.12);
    const double side = std::min(w, h) - 2 * m;
    const double off = s == State::Pressed ? 1 : 0;
    DrawGlyph(p, glyph, QRectF((w - side) / 2 + off, (h - side) / 2 + off, side, side), colour);
    // The badge is a green disc half the glyph's size, placed one pixel in from the bottom-right
    // corner. On a 24-pixel button it is 9.12 pixels across and starts at 13.88.
    if (badge != Glyph::None) {
        const double b = side * 0.5;
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(w - b - 1, h - b - 1, b, b));
        DrawGlyph(p, badge, QRectF(w - b - 1, h - b - 1, b, b), Qt::white);
    }
    return image;
}

// The minimise / close buttons of a title band: white glyph, tinted plate on hover.
QImage TitleButton(int w, int h, State s, Glyph glyph) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (s != State::Normal) {
        // The Close glyph gets a red plate. Every other glyph gets a translucent white plate,
        // which reads as a light tint over the blue title band.
        const QColor plate = glyph == Glyph::Close ? QColor(0xE8, 0x4B, 0x3C) : QColor(255, 255, 255, 70);
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Pressed ? plate.darker(115) : plate);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
    }
    // The glyph is the shorter side less 4. For 25 x 20 it is 16 pixels, centred at (4.5, 2).
    const double side = std::min(w, h) - 4;
    DrawGlyph(p, glyph, QRectF((w - side) / 2, (h - side) / 2, side, side), Qt::white);
    return image;
}

// A keypad key: digit large, letters small.
QImage KeypadKey(int w, int h, State s, const QString& label, const QString& letters, Glyph glyph) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    const QColor top = s == State::Hover     ? QColor(0xF4, 0xFA, 0xFF)
                       : s == State::Pressed ? QColor(0xC9, 0xE1, 0xF8)
                                             : Qt::white;
    g.setColorAt(0, top);
    g.setColorAt(1, s == State::Pressed ? QColor(0xB0, 0xD2, 0xF3) : QColor(0xE1, 0xEC, 0xF7));
    p.setBrush(g);
    // The border turns light blue on hover or press, so the key stands out from its neighbours.
    p.setPen(QPen(s == State::Normal ? QColor(0xB7, 0xCC, 0xE2) : kBlueLight, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    const int shift = s == State::Pressed ? 1 : 0;
    // A glyph key, such as backspace, draws only its 22-pixel glyph in the middle and returns
    // before any label or letters are drawn.
    if (glyph != Glyph::None) {
        DrawGlyph(p, glyph, QRectF(w / 2.0 - 11 + shift, h / 2.0 - 11 + shift, 22, 22), kBlueDark);
        return image;
    }
    p.setPen(kBlueDark);
    // The digit's size is half the key's height plus 2, which is 19 pixels for a 34-pixel key.
    p.setFont(UiFont(h / 2 + 2, true));
    // When letters are shown, the digit is raised 4 pixels to make room for them below.
    QRect digitBox(shift, shift - (letters.isEmpty() ? 0 : 4), w, h);
    p.drawText(digitBox, Qt::AlignCenter, label);
    if (!letters.isEmpty()) {
        p.setPen(QColor(0x6A, 0x86, 0xA3));
        p.setFont(UiFont(9));
        // The letters sit in a 12-pixel strip that starts 14 pixels above the bottom, which is y =
        // 20 on a 34-pixel key.
        p.drawText(QRect(shift, h - 14 + shift, w, 12), Qt::AlignHCenter | Qt::AlignTop, letters);
    }
    return image;
}

// A main-window selector tab: icon over a caption; the "selected" look is a white card.
QImage SelectorTab(int w, int h, State s, bool selected, Glyph glyph, const QString& caption) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, kPale);
        p.setBrush(g);
        p.setPen(QPen(QColor(0xA9, 0xCB, 0xEE), 1));
        // The card is drawn 6 pixels taller than the image, so its bottom corners fall outside the
        // picture. Only the top corners are round, and the card's open bottom can meet the page
        // below.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h + 6), 6, 6);
    } else if (s != State::Normal) {
        p.setBrush(QColor(255, 255, 255, s == State::Hover ? 60 : 90));
        p.setPen(Qt::NoPen);
        // The hover and pressed plates also run past the bottom edge, so they too have only their
        // top corners rounded.
        p.drawRoundedRect(QRectF(1, 1, w - 2, h + 6), 6, 6);
    }
    const QColor ink = selected ? kBlueDark : Qt::white;
    DrawGlyph(p, glyph, QRectF(w / 2.0 - 12, 5, 24, 24), ink);
    p.setPen(ink);
    p.setFont(UiFont(12, selected));
    // The caption fills the bottom 20 pixels; the 24-pixel glyph sits 5 pixels from the top.
    p.drawText(QRect(0, h - 20, w, 18), Qt::AlignCenter, caption);
    return image;
}

// The seed picks each part from a fixed table: background seed % 7, shirt (seed / 2) % 6, hair
// colour (seed / 3) % 4, and long hair when seed % 3 == 1. Seed 0 gives the first background, a
// blue shirt and short hair. Seed 1 gives the second background, the same shirt and long hair. The
// seed must not be negative, since a negative remainder would index before the tables.
QImage Portrait(int size, int seed) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor backs[] = {QColor(0x8E, 0xC5, 0xF5), QColor(0xF7, 0xC0, 0x8A),
                                   QColor(0xB5, 0xE3, 0x9A), QColor(0xF2, 0xA7, 0xC3),
                                   QColor(0xC6, 0xB3, 0xF0), QColor(0x9A, 0xDE, 0xD8),
                                   QColor(0xF5, 0xDE, 0x7F)};
    static const QColor shirts[] = {
        kBlue, kGreen, kOrange, QColor(0x8E, 0x44, 0xAD), kRed, QColor(0x34, 0x49, 0x5E)};
    static const QColor hairs[] = {QColor(0x3B, 0x2A, 0x20), QColor(0x11, 0x11, 0x11),
                                   QColor(0x8B, 0x5A, 0x2B), QColor(0xC9, 0x8E, 0x3C)};
    const QColor back = backs[seed % 7];
    p.setPen(QPen(back.darker(130), 1));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 5, 5);
    // The clip keeps the shirt inside the frame. The shirt's ellipse runs to 1.3 times the size,
    // so without the clip it would paint over the rounded border.
    p.setClipRect(QRect(1, 1, size - 2, size - 2));
    p.setPen(Qt::NoPen);
    p.setBrush(shirts[(seed / 2) % 6]);
    p.drawEllipse(QRectF(size * 0.14, size * 0.68, size * 0.72, size * 0.62));
    p.setBrush(QColor(0xF6, 0xD3, 0xB3));
    p.drawEllipse(QRectF(size * 0.3, size * 0.22, size * 0.4, size * 0.46));
    p.setBrush(hairs[(seed / 3) % 4]);
    const bool longHair = seed % 3 == 1;
    // Qt counts angles in sixteenths of a degree. This chord spans 0 to 180 degrees, the upper
    // half of the ellipse, and forms the hair over the head.
    p.drawChord(QRectF(size * 0.27, size * 0.16, size * 0.46, size * 0.36), 0, 180 * 16);
    if (longHair) {
        p.drawRect(QRectF(size * 0.27, size * 0.32, size * 0.08, size * 0.3));
        p.drawRect(QRectF(size * 0.65, size * 0.32, size * 0.08, size * 0.3));
    }
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(QPointF(size * 0.42, size * 0.45), size * 0.025, size * 0.03);
    p.drawEllipse(QPointF(size * 0.58, size * 0.45), size * 0.025, size * 0.03);
    p.setPen(QPen(QColor(0xB0, 0x5A, 0x4A), std::max(1.0, size / 40.0)));
    p.setBrush(Qt::NoBrush);
    // The arc starts at 200 degrees and spans 140 degrees, which traces the lower curve of an
    // ellipse: a smile.
    p.drawArc(QRectF(size * 0.43, size * 0.5, size * 0.14, size * 0.08), 200 * 16, 140 * 16);
    return image;
}

enum class Sky { Sun, Cloudy, Overcast, Rain, Snow, Storm, Fog };

// The cloud is three overlapping ellipses. simplified() merges them into one outline, so the pen
// draws only the outer edge and not the seams where they overlap. The pen width is a thirtieth of
// the cloud's width, at least 1.
void DrawCloud(QPainter& p, QRectF r, QColor c) {
    p.setBrush(c);
    p.setPen(QPen(c.darker(120), std::max(1.0, r.width() / 30)));
    QPainterPath path;
    path.addEllipse(QRectF(r.left(), r.top() + r.height() * 0.35, r.width() * 0.45, r.height() * 0.6));
    path.addEllipse(QRectF(r.left() + r.width() * 0.22, r.top(), r.width() * 0.5, r.height() * 0.8));
    path.addEllipse(
        QRectF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.25, r.width() * 0.5, r.height() * 0.7));
    p.drawPath(path.simplified());
}

QImage Weather(int size, Sky sky) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // The sun has eight rays at 45-degree steps, running from 0.42 to 0.56 of the box's width out
    // from the centre. A gradient disc of radius 0.32 is drawn over their inner ends.
    auto sun = [&](QRectF r) {
        p.setPen(QPen(QColor(0xF5, 0xA6, 0x23), std::max(1.0, s / 24)));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            const QPointF c = r.center();
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r.width() * 0.42,
                       c + QPointF(std::cos(a), std::sin(a)) * r.width() * 0.56);
        }
        QRadialGradient g(r.center(), r.width() * 0.32);
        g.setColorAt(0, QColor(0xFF, 0xE0, 0x66));
        g.setColorAt(1, QColor(0xF7, 0xB5, 0x1E));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), r.width() * 0.32, r.width() * 0.32);
    };
    switch (sky) {
        case Sky::Sun:
            sun(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
            break;
        case Sky::Cloudy:
            // For Cloudy, a small sun is drawn first in the top-left, so the cloud drawn after it
            // covers its lower right.
            sun(QRectF(s * 0.02, s * 0.02, s * 0.6, s * 0.6));
            DrawCloud(p, QRectF(s * 0.22, s * 0.38, s * 0.72, s * 0.46), QColor(0xF4, 0xF8, 0xFC));
            break;
        case Sky::Overcast:
            // For Overcast, the darker cloud is drawn first so that it sits behind the lighter
            // one.
            DrawCloud(p, QRectF(s * 0.04, s * 0.14, s * 0.62, s * 0.42), QColor(0xB8, 0xC4, 0xD0));
            DrawCloud(p, QRectF(s * 0.22, s * 0.34, s * 0.72, s * 0.48), QColor(0xDD, 0xE4, 0xEB));
            break;
        case Sky::Rain:
        case Sky::Snow:
        case Sky::Storm:
            DrawCloud(p, QRectF(s * 0.1, s * 0.08, s * 0.8, s * 0.5),
                      sky == Sky::Storm ? QColor(0x8A, 0x96, 0xA6) : QColor(0xC8, 0xD3, 0xDE));
            if (sky == Sky::Rain) {
                // Rain is three slanted strokes with round caps, each leaning 0.06 of the size to
                // the left over its drop.
                p.setPen(QPen(QColor(0x2D, 0x8C, 0xE0), std::max(1.0, s / 20), Qt::SolidLine, Qt::RoundCap));
                for (double x : {0.3, 0.5, 0.7}) {
                    p.drawLine(QPointF(s * x, s * 0.66), QPointF(s * (x - 0.06), s * 0.86));
                }
            } else if (sky == Sky::Snow) {
                p.setPen(QPen(QColor(0x5D, 0xA9, 0xE9), std::max(1.0, s / 28)));
                for (double x : {0.3, 0.5, 0.7}) {
                    const QPointF c(s * x, s * 0.78);
                    // Each snowflake is three crossed lines at 0, 60 and 120 degrees, which gives
                    // six arms.
                    for (int i = 0; i < 3; ++i) {
                        const double a = i * M_PI / 3;
                        const QPointF d(std::cos(a) * s * 0.07, std::sin(a) * s * 0.07);
                        p.drawLine(c - d, c + d);
                    }
                }
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xF7, 0xC3, 0x1E));
                // For Storm, the seven-point polygon draws a yellow bolt under the darker storm
                // cloud.
                p.drawPolygon(QPolygonF({QPointF(s * 0.52, s * 0.52), QPointF(s * 0.36, s * 0.76),
                                         QPointF(s * 0.5, s * 0.76), QPointF(s * 0.42, s * 0.96),
                                         QPointF(s * 0.66, s * 0.68), QPointF(s * 0.52, s * 0.68),
                                         QPointF(s * 0.6, s * 0.52)}));
            }
            break;
        case Sky::Fog:
            // Fog is three thick horizontal lines at 30, 50 and 70 percent of the height, drawn
            // without any cloud.
            p.setPen(QPen(QColor(0x9A, 0xA8, 0xB6), std::max(1.0, s / 14), Qt::SolidLine, Qt::RoundCap));
            for (double y : {0.3, 0.5, 0.7}) {
                p.drawLine(QPointF(s * 0.14, s * y), QPointF(s * 0.86, s * y));
            }
            break;
    }
    return image;
}

QImage PresenceDot(int size, QColor c, Glyph mark) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // As on the app icon, the highlight is placed up and left of the centre.
    QRadialGradient g(QPointF(size * 0.4, size * 0.35), size * 0.6);
    g.setColorAt(0, c.lighter(140));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.setPen(QPen(c.darker(140), 1));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    if (mark != Glyph::None) {
        // The optional mark takes the central 60 percent of the dot and is drawn in white.
        DrawGlyph(p, mark, QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6), Qt::white);
    }
    return image;
}

// The frame of a skinned window: a title band (optional), a light body, a thin border, and the
// corners outside the rounded outline painted in the key colour.
QImage WindowBackground(int w, int h, bool titleBand, bool keyCorners, const QString& brand) {
    // With key corners, the image starts all key colour, so every pixel the clipped body does not
    // cover stays keyed. Without key corners, the image starts pale.
    QImage image = Canvas(w, h, keyCorners ? kKeyRed : kPale);
    QPainter p(&image);
    // Antialiasing is off, so the clip's edge is hard and leaves no blended pixels between the key
    // and the body.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath outline;
    // The radius is 7 only for keyed windows; unkeyed windows get a plain rectangle.
    outline.addRoundedRect(QRectF(0, 0, w, h), keyCorners ? 7 : 0, keyCorners ? 7 : 0);
    p.setClipPath(outline);
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(0xF6, 0xFA, 0xFE));
    body.setColorAt(1, QColor(0xDD, 0xEB, 0xF8));
    p.fillRect(QRect(0, 0, w, h), body);
    if (titleBand) {
        // The band is a fifth of the height, capped at 96 pixels. A height of 520 gives 96, 155
        // gives 31, and 185 gives 37.
        const int band = std::min(96, h / 5);
        QLinearGradient g(0, 0, 0, band);
        g.setColorAt(0, kBlueLight);
        g.setColorAt(0.45, kBlue);
        g.setColorAt(1, kBlueDark);
        p.fillRect(QRect(0, 0, w, band), g);
        // A soft light wave across the band.
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath wave;
        wave.moveTo(0, band * 0.7);
        wave.cubicTo(w * 0.3, band * 0.45, w * 0.6, band * 1.0, w, band * 0.55);
        wave.lineTo(w, band);
        wave.lineTo(0, band);
        wave.closeSubpath();
        p.fillPath(wave, QColor(255, 255, 255, 28));
        if (!brand.isEmpty()) {
            p.setPen(QColor(255, 255, 255, 235));
            p.setFont(UiFont(15, true));
            p.drawText(QRect(10, 6, w - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, brand);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // The border is drawn without the clip. It uses w - 1 and h - 1 so the 1-pixel pen lands on
    // the last pixel row and column instead of falling outside the image.
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kBlueDark, 1));
    p.setBrush(Qt::NoBrush);
    if (keyCorners) {
        p.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), 7, 7);
    } else {
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    }
    p.end();
    if (keyCorners) {
        // Aliased edges: every pixel outside the outline is exactly the key colour.
        QImage mask = Canvas(w, h);
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing, false);
        mp.setBrush(Qt::black);
        mp.setPen(Qt::NoPen);
        mp.drawRoundedRect(QRectF(0, 0, w, h), 7, 7);
        mp.end();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (qAlpha(mask.pixel(x, y)) == 0) {
                    image.setPixel(x, y, kKeyRed.rgb());
                } else if (image.pixel(x, y) == kKeyRed.rgb()) {
                    // A body or border pixel that happens to be pure red is moved one step off the
                    // key, so it is not shown as transparent.
                    image.setPixel(x, y, qRgb(254, 0, 0));
                }
            }
        }
    }
    return image;
}

// The main window (290 x 670): a dark band at the top that holds the account, the weather and
// the page selectors, whose white icons and captions need it; the light page area; a dark band
// at the bottom under the tab strip's white captions, the advert and the toolbar icons.
QImage MainWindowBackground(const QString& brand) {
    // The image is built on the keyed, band-less WindowBackground. A 150-pixel top band and a
    // 140-pixel bottom band are then repainted inside the same clip.
    constexpr int kW = 290;
    constexpr int kH = 670;
    constexpr int kTop = 150;     // bottom of the selector row, top of the pages
    constexpr int kBottom = 530;  // bottom of the pages, top of the tab strip
    QImage image = WindowBackground(kW, kH, false, true, QString());
    QPainter p(&image);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kW, kH), 7, 7);
    p.setClipPath(outline);
    QLinearGradient top(0, 0, 0, kTop);
    top.setColorAt(0, kBlueLight);
    top.setColorAt(0.35, kBlue);
    top.setColorAt(1, kBlueDark);
    p.fillRect(QRect(0, 0, kW, kTop), top);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath wave;
    // The wave's curve runs between y = 45 and y = 100 and closes along y = 96, so the light stays
    // inside the top band.
    wave.moveTo(0, 70);
    wave.cubicTo(kW * 0.3, 45, kW * 0.6, 100, kW, 55);
    wave.lineTo(kW, 96);
    wave.lineTo(0, 96);
    wave.closeSubpath();
    p.fillPath(wave, QColor(255, 255, 255, 28));
    p.setPen(QColor(255, 255, 255, 235));
    p.setFont(UiFont(15, true));
    p.drawText(QRect(10, 6, kW - 20, 22), Qt::AlignLeft | Qt::AlignVCenter, brand);
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient bottom(0, kBottom, 0, kH);
    bottom.setColorAt(0, kBlueDark);
    bottom.setColorAt(1, kBlue);
    p.fillRect(QRect(0, kBottom, kW, kH - kBottom), bottom);
    // A faint white line at y = 558, 28 pixels below the top of the tab strip, divides the bottom
    // band.
    p.fillRect(QRect(0, kBottom + 28, kW, 1), QColor(255, 255, 255, 40));
    p.setClipping(false);
    p.setPen(QPen(kBlueDark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0, 0, kW - 1, kH - 1), 7, 7);
    p.end();
    // The outline's pixels stay exactly the key colour where WindowBackground left them.
    const QImage keyed = WindowBackground(kW, kH, false, true, QString());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (keyed.pixel(x, y) == kKeyRed.rgb()) {
                image.setPixel(x, y, kKeyRed.rgb());
            } else if (image.pixel(x, y) == kKeyRed.rgb()) {
                image.setPixel(x, y, qRgb(254, 0, 0));
            }
        }
    }
    return image;
}

// A bitmap with a key colour: the picture on the key colour, antialiased edges blended onto a
// colour close to the surroundings so no fringe of the key shows.
QImage KeyedBitmap(const QImage& picture, QColor key, QColor blendOnto) {
    // The output is RGB32 with no alpha and starts entirely as the key, so every pixel that is not
    // copied below stays transparent when loaded with that key.
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(key);
    // The picture is composited onto blendOnto, so semi-transparent edge pixels take a colour near
    // the surroundings instead of a mix with the key.
    QImage blended(picture.size(), QImage::Format_RGB32);
    blended.fill(blendOnto);
    QPainter p(&blended);
    p.drawImage(0, 0, picture);
    p.end();
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Only pixels at least 96/255 opaque are kept. A pixel with alpha 50 becomes the key,
            // so faint fringes drop out entirely.
            if (qAlpha(argb.pixel(x, y)) >= 96) {
                QRgb c = blended.pixel(x, y);
                // The alpha byte is masked off before the comparison. On a white key, a white
                // picture pixel is changed to (254, 255, 255) so that it stays visible.
                if ((c & 0xFFFFFF) == (key.rgb() & 0xFFFFFF)) {
                    c = qRgb(std::max(0, qRed(c) - 1), qGreen(c), qBlue(c));
                }
                out.setPixel(x, y, c);
            }
        }
    }
    return out;
}

// Output collects one resource collection. Image and Bytes write a file to
// <folder>/<name>/<type>/<id>.<ext> and then register it. File only registers a path that already
// exists. Write emits the .qrc that lists every entry, so it must come after all adds.
class Output {
public:
    Output(const QString& folder, const QString& name, const QString& prefix)
        : folder_(folder + "/" + name), qrc_(folder + "/" + name + ".qrc"), prefix_(prefix) {
        QDir().mkpath(folder_);
    }
    void Image(const char* type, int id, const QImage& image) {
        // For example, Image("PNG", 3003, ...) in "Pavisk" writes Pavisk/PNG/3003.png and
        // registers the alias "PNG/3003". Under prefix "/", that resource is read as ":/PNG/3003".
        const QString rel = QStringLiteral("%1/%2.png").arg(QLatin1String(type)).arg(id);
        QDir().mkpath(folder_ + "/" + QLatin1String(type));
        image.save(folder_ + "/" + rel, "PNG");
        Add(type, id, rel);
    }
    void Bytes(const char* type, int id, const QByteArray& bytes, const char* ext) {
        const QString rel =
            QStringLiteral("%1/%2.%3").arg(QLatin1String(type)).arg(id).arg(QLatin1String(ext));
        QDir().mkpath(folder_ + "/" + QLatin1String(type));
        QFile f(folder_ + "/" + rel);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
        }
        Add(type, id, rel);
    }
    void File(const char* type, int id, const QString& absolutePath) {
        // Entries are keyed by "type/id". Adding the same type and id again replaces the earlier
        // path, so the last writer wins.
        entries_[QStringLiteral("%1/%2").arg(QLatin1String(type)).arg(id)] = absolutePath;
    }
    // Has tells whether a type and id are already registered. PaintSkin uses it to fill the gaps
    // of an id range.
    bool Has(const char* type, int id) const {
        return entries_.count(QStringLiteral("%1/%2").arg(QLatin1String(type)).arg(id)) != 0;
    }
    bool Write() const {
        QFile f(qrc_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        QTextStream out(&f);
        out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"" << prefix_ << "\">\n";
        // std::map lists the aliases in sorted string order, so the .qrc's order is stable from
        // run to run and independent of the order the entries were added.
        for (const auto& [alias, path] : entries_) {
            out << "  <file alias=\"" << alias << "\">" << path << "</file>\n";
        }
        out << "</qresource>\n</RCC>\n";
        return true;
    }

private:
    void Add(const char* type, int id, const QString& rel) { File(type, id, folder_ + "/" + rel); }
    QString folder_;
    QString qrc_;
    QString prefix_;
    std::map<QString, QString> entries_;
};

// Each key tone is the two frequencies summed for 160 ms at level 0.45, followed by 40 ms of
// silence, which makes a 200 ms file.
QByteArray Dtmf(double low, double high) {
    return WriteToneWav({{{low, high}, 160, 0.45}, {{}, 40}});
}

void PaintSkin(Output& out, const QString& sourceDir) {
    // trio paints the Normal picture always, and the Hover and Pressed pictures only when their id
    // is positive. Passing 0 skips that look.
    auto trio = [&](int normal, int hover, int pressed, const std::function<QImage(State)>& paint) {
        out.Image("PNG", normal, paint(State::Normal));
        if (hover > 0) {
            out.Image("PNG", hover, paint(State::Hover));
        }
        if (pressed > 0) {
            out.Image("PNG", pressed, paint(State::Pressed));
        }
    };
    // Title-band buttons of the dialogs.
    trio(3003, 3004, 3005, [](State s) { return TitleButton(25, 20, s, Glyph::Minimise); });
    trio(3006, 3007, 3008, [](State s) { return TitleButton(25, 20, s, Glyph::Close); });
    // These reuse the title buttons' pictures under a second set of ids, with no pressed picture.
    trio(3222, 3223, 0, [](State s) { return TitleButton(25, 20, s, Glyph::Close); });
    trio(3224, 3225, 0, [](State s) { return TitleButton(25, 20, s, Glyph::Minimise); });
    out.Image("PNG", 3050, IconButton(16, 16, State::Normal, Glyph::Close, QColor(0x55, 0x66, 0x77)));
    // Level badges.
    out.Image("PNG", 3040, IconButton(18, 18, State::Normal, Glyph::Medal, QColor(0xA8, 0xB4, 0xC0)));
    out.Image("PNG", 3041, IconButton(18, 18, State::Normal, Glyph::Medal, QColor(0xCD, 0x8A, 0x4A)));
    out.Image("PNG", 3042, IconButton(18, 18, State::Normal, Glyph::Star, QColor(0xF5, 0xB7, 0x1C)));
    out.Image("PNG", 3043, IconButton(18, 18, State::Normal, Glyph::Diamond, QColor(0xC9, 0xD3, 0xDD)));
    out.Image("PNG", 3044, IconButton(18, 18, State::Normal, Glyph::Diamond, QColor(0x4F, 0xB3, 0xF6)));
    out.Image("PNG", 3009, IconButton(18, 18, State::Normal, Glyph::Crown, QColor(0xF2, 0xB0, 0x1E)));
    // Keypad: 3017 "0", 3018-3026 "1"-"9", 3027 "*", 3028 "#"; hover +156, pressed +170.
    const char* letters[] = {"", "", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
    for (int d = 0; d <= 9; ++d) {
        // For example, "7" gets base 3024, hover 3180 and pressed 3194.
        const int base = d == 0 ? 3017 : 3017 + d;
        // The lambda captures d by reference. This works only because trio calls it before the
        // loop moves on.
        trio(base, base + 156, base + 170, [&](State s) {
            return KeypadKey(54, 34, s, QString::number(d), QString::fromLatin1(letters[d]), Glyph::None);
        });
    }
    trio(3027, 3183, 3197, [](State s) { return KeypadKey(54, 34, s, "*", "", Glyph::None); });
    trio(3028, 3184, 3198, [](State s) { return KeypadKey(54, 34, s, "#", "", Glyph::None); });
    trio(3037, 3185, 3199, [](State s) { return KeypadKey(54, 34, s, "", "", Glyph::Backspace); });
    // Call buttons.
    out.Image("PNG", 3016, PillButton(64, 34, State::Normal, kRed, Glyph::HangUp, ""));
    trio(3142, 3145, 0,
         [](State s) { return PillButton(112, 34, s, kGreen, Glyph::Phone, QString::fromUtf8("拨打")); });
    trio(3143, 3146, 0,
         [](State s) { return PillButton(112, 34, s, kOrange, Glyph::Phone, QString::fromUtf8("回拨")); });
    out.Image("PNG", 3144, IconButton(24, 24, State::Normal, Glyph::Switch, kBlue));
    // Login and about pictures.
    {
        // The logo is a green disc with a phone glyph, followed by the word in bold 20-pixel type
        // on a transparent 120 x 36 canvas.
        QImage logo = Canvas(120, 36);
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 32, 32));
        DrawGlyph(p, Glyph::Phone, QRectF(8, 8, 20, 20), Qt::white);
        p.setPen(kBlueDark);
        p.setFont(UiFont(20, true));
        p.drawText(QRect(40, 0, 80, 36), Qt::AlignVCenter | Qt::AlignLeft, "Quillo");
        p.end();
        out.Image("PNG", 3039, logo);
    }
    out.Image("PNG", 3045, IconButton(20, 20, State::Normal, Glyph::Gear, kBlue));
    out.Image("PNG", 3046, IconButton(20, 20, State::Normal, Glyph::Globe, kBlue));
    out.Image("PNG", 3049, IconButton(32, 32, State::Normal, Glyph::Info, kOrange));
    out.Image("PNG", 3052, IconButton(16, 16, State::Normal, Glyph::Envelope, kBlue));
    out.Image("PNG", 3053, IconButton(16, 16, State::Normal, Glyph::Chat, kOrange));
    out.Image("PNG", 3054, IconButton(16, 16, State::Normal, Glyph::Phone, kGreen));
    out.Image("PNG", 3029, Portrait(50, 0));
    {
        // The dial rule card, the size of its window (151 x 121 dialog units of the 9-point
        // dialog font: 227 x 182 pixels), with the close mark where the window's "X" button is
        // (135, 1, 16 x 10 units: 203, 2, 24 x 15 pixels).
        QImage card = Canvas(227, 182);
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xFF, 0xFB, 0xE8));
        p.setPen(QPen(QColor(0xE3, 0xC8, 0x6B), 1));
        // The card fills its whole canvas; the half-pixel offset keeps its 1-pixel border sharp.
        p.drawRoundedRect(QRectF(0.5, 0.5, 226, 181), 8, 8);
        p.setPen(QPen(QColor(0xE3, 0xC8, 0x6B), 1));
        // A divider 22 pixels from the top sets off the card's heading row. It ends 8 pixels in
        // from each side.
        p.drawLine(QPointF(8, 22.5), QPointF(219, 22.5));
        DrawGlyph(p, Glyph::Close, QRectF(208, 3, 13, 13), QColor(0x8A, 0x6D, 0x12));
        p.end();
        out.Image("PNG", 3031, card);
    }
    // Main window selectors and toolbar.
    trio(3091, 3092, 0,
         [](State s) { return SelectorTab(64, 52, s, false, Glyph::Phone, QString::fromUtf8("拨号")); });
    // Each selector has a normal and a hover picture drawn as a plain tab, plus a separate
    // selected picture drawn as the white card.
    out.Image("PNG", 3093, SelectorTab(64, 52, State::Normal, true, Glyph::Phone, QString::fromUtf8("拨号")));
    trio(3088, 3089, 0,
         [](State s) { return SelectorTab(64, 52, s, false, Glyph::Person, QString::fromUtf8("通讯录")); });
    out.Image("PNG", 3090,
              SelectorTab(64, 52, State::Normal, true, Glyph::Person, QString::fromUtf8("通讯录")));
    trio(3148, 3149, 0,
         [](State s) { return SelectorTab(64, 52, s, false, Glyph::People, QString::fromUtf8("社区")); });
    out.Image("PNG", 3150,
              SelectorTab(64, 52, State::Normal, true, Glyph::People, QString::fromUtf8("社区")));
    trio(3103, 3104, 0,
         [](State s) { return SelectorTab(64, 52, s, false, Glyph::Tools, QString::fromUtf8("工具")); });
    out.Image("PNG", 3105, SelectorTab(64, 52, State::Normal, true, Glyph::Tools, QString::fromUtf8("工具")));
    trio(3094, 3095, 3096, [](State s) { return IconButton(28, 28, s, Glyph::Envelope, Qt::white); });
    trio(3097, 3098, 3099, [](State s) { return IconButton(28, 28, s, Glyph::Money, Qt::white); });
    trio(3100, 3101, 3102, [](State s) { return IconButton(28, 28, s, Glyph::History, Qt::white); });
    trio(3106, 3107, 3108, [](State s) { return IconButton(28, 28, s, Glyph::Help, Qt::white); });
    out.Image("PNG", 3169, IconButton(20, 20, State::Normal, Glyph::Search, Qt::white));
    // Tab strip: the selected tab, a white card with slanted sides over the 20-pixel overlaps.
    {
        QImage tab = Canvas(128, 26);
        QPainter p(&tab);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The path rises from each bottom corner to the top edge with a curve 24 pixels wide. The
        // slanted ends span the overlaps with neighbouring tabs, and the straight top runs from 24
        // to 104.
        path.moveTo(0, 26);
        path.cubicTo(12, 26, 10, 1, 24, 1);
        path.lineTo(104, 1);
        path.cubicTo(118, 1, 116, 26, 128, 26);
        path.closeSubpath();
        QLinearGradient g(0, 0, 0, 26);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, kPale);
        p.setBrush(g);
        p.setPen(QPen(kBlueLight, 1));
        p.drawPath(path);
        p.end();
        out.Image("PNG", 3147, tab);
    }
    // Contacts, IM and chat.
    trio(3151, 3152, 0, [](State s) { return IconButton(24, 24, s, Glyph::Person, kBlue, Glyph::Plus); });
    trio(3220, 3221, 0, [](State s) { return IconButton(24, 24, s, Glyph::Search, kBlue); });
    trio(3153, 3154, 0,
         [](State s) { return PillButton(64, 24, s, kBlue, Glyph::None, QString::fromUtf8("发送")); });
    trio(3155, 3156, 0, [](State s) {
        return PillButton(64, 24, s, QColor(0x8A, 0x9B, 0xAE), Glyph::None, QString::fromUtf8("关闭"));
    });
    trio(3157, 3158, 0, [](State s) { return IconButton(20, 20, s, Glyph::ArrowLeft, kBlue); });
    trio(3159, 3160, 0, [](State s) { return IconButton(20, 20, s, Glyph::ArrowRight, kBlue); });
    trio(3200, 3201, 0, [](State s) { return IconButton(24, 24, s, Glyph::FontA, kBlue); });
    trio(3202, 3203, 0, [](State s) { return IconButton(24, 24, s, Glyph::Picture, kBlue); });
    trio(3204, 3205, 0,
         [](State s) { return IconButton(24, 24, s, Glyph::Smiley, QColor(0xE0, 0x9A, 0x12)); });
    trio(3206, 3207, 0, [](State s) { return IconButton(24, 24, s, Glyph::History, kBlue); });
    trio(3208, 3209, 0, [](State s) { return IconButton(24, 24, s, Glyph::Person, kBlue, Glyph::Plus); });
    trio(3214, 3215, 0,
         [](State s) { return PillButton(60, 24, s, kOrange, Glyph::None, QString::fromUtf8("充值")); });
    trio(3216, 3217, 0,
         [](State s) { return PillButton(60, 24, s, kBlue, Glyph::None, QString::fromUtf8("发送")); });
    trio(3218, 3219, 0, [](State s) {
        return PillButton(60, 24, s, QColor(0x8A, 0x9B, 0xAE), Glyph::None, QString::fromUtf8("清空"));
    });
    // Presence: button pictures (normal, hover) and the small dots of the chat tabs.
    struct Presence {
        int normal, hover, dot;
        QColor colour;
        Glyph mark;
    };
    // Each row gives the ids of the normal button, the hover button and the small tab dot,
    // followed by the colour and the optional mark.
    const Presence presences[] = {{3161, 3165, 3210, kGreen, Glyph::None},
                                  {3162, 3166, 3212, QColor(0xF2, 0xB1, 0x1E), Glyph::History},
                                  {3164, 3168, 3213, kRed, Glyph::Minimise},
                                  {3163, 3167, 3211, QColor(0x9A, 0xA5, 0xB1), Glyph::None}};
    for (const auto& pr : presences) {
        out.Image("PNG", pr.normal, PresenceDot(18, pr.colour, pr.mark));
        // The hover picture is a hover plate, made by IconButton with no glyph, with the 18-pixel
        // dot drawn one pixel in so it sits centred on the 20-pixel plate.
        QImage hover = IconButton(20, 20, State::Hover, Glyph::None, pr.colour);
        QPainter hp(&hover);
        hp.drawImage(1, 1, PresenceDot(18, pr.colour, pr.mark));
        hp.end();
        out.Image("PNG", pr.hover, hover);
        out.Image("PNG", pr.dot, PresenceDot(12, pr.colour, Glyph::None));
    }
    // Expand marks of the group headers: drawn 2 pixels below a header's top, so the arrow sits
    // in the middle of a 12 x 20 picture to line up with the caption beside it.
    {
        const auto mark = [](const QImage& arrow) {
            QImage image = Canvas(12, 20);
            QPainter p(&image);
            // A 10 x 10 arrow at (1, 5) spans y = 5 to 15, centred on the picture's 20-pixel
            // height.
            p.drawImage(1, 5, arrow);
            return image;
        };
        const QImage arrow = IconButton(10, 10, State::Normal, Glyph::ArrowRight, kBlueDark);
        // Rotating the right-pointing arrow by 90 degrees turns it to point down. 3170 gets the
        // down arrow and 3171 the right one.
        out.Image("PNG", 3170, mark(arrow.transformed(QTransform().rotate(90))));
        out.Image("PNG", 3171, mark(arrow));
    }
    // Weather: large 3055-3086 (+3087 default), small 3109-3140 (+3141 default).
    const Sky skies[] = {Sky::Sun, Sky::Cloudy, Sky::Overcast, Sky::Rain, Sky::Storm, Sky::Snow, Sky::Fog};
    // The 32 codes cycle through the seven skies. Code 1 is Sun (ids 3055 and 3109), code 8 is Sun
    // again, and code 32 is (31 % 7 = 3) Rain.
    for (int c = 1; c <= 32; ++c) {
        out.Image("PNG", 3054 + c, Weather(48, skies[(c - 1) % 7]));
        out.Image("PNG", 3108 + c, Weather(24, skies[(c - 1) % 7]));
    }
    out.Image("PNG", 3087, Weather(48, Sky::Cloudy));
    out.Image("PNG", 3141, Weather(24, Sky::Cloudy));
    // Portraits 3226-3270 (3247 and 3248 are the default female and male pictures).
    for (int id = 3226; id <= 3270; ++id) {
        // Every other portrait id gets seed id - 3226 + 2, so 3226 gets 2 and 3270 gets 46. 3247
        // would otherwise have had 23; it gets seed 1, and 3248 gets seed 0.
        out.Image("PNG", id, Portrait(40, id == 3247 ? 1 : id == 3248 ? 0 : id - 3226 + 2));
    }
    // Every other id of the range gets a neutral tile, so that no load of a listed id fails.
    for (int id = 3003; id <= 3270; ++id) {
        if (!out.Has("PNG", id)) {
            out.Image("PNG", id, IconButton(24, 24, State::Normal, Glyph::Star, kBlueLight));
        }
    }

    // Bitmaps with key colours. Login button: black key.
    auto keyed = [&](int id, const QImage& picture, QColor key, QColor onto) {
        // Keyed bitmaps go in as BITMAP entries. Their transparency comes only from the key
        // colour, because KeyedBitmap's output has no alpha.
        out.Image("BITMAP", id, KeyedBitmap(picture, key, onto));
    };
    const State states[] = {State::Normal, State::Hover, State::Pressed};
    for (int i = 0; i < 3; ++i) {
        // Ids 2510 to 2512 are the three looks of the blue button, and 2513 to 2515 the three
        // looks of the grey one. All are drawn on a black key and blended onto the pale colour.
        keyed(2510 + i, PillButton(110, 32, states[i], kBlue, Glyph::None, QString::fromUtf8("登 录")),
              Qt::black, kPale);
        keyed(2513 + i,
              PillButton(110, 32, states[i], QColor(0x8A, 0x9B, 0xAE), Glyph::None,
                         QString::fromUtf8("取消登录")),
              Qt::black, kPale);
    }
    // Speaker (2516-2519) and microphone (2520-2523): white key; on normal/hover/pressed, then off.
    for (int i = 0; i < 3; ++i) {
        keyed(2516 + i, IconButton(24, 24, states[i], Glyph::Speaker, kBlueDark), Qt::white, kPale);
        keyed(2520 + i, IconButton(24, 24, states[i], Glyph::Mic, kBlueDark), Qt::white, kPale);
    }
    // The off pictures take the fourth id of each group, after the loop has filled the first three
    // with the on looks.
    keyed(2519, IconButton(24, 24, State::Normal, Glyph::SpeakerOff, kRed), Qt::white, kPale);
    keyed(2523, IconButton(24, 24, State::Normal, Glyph::MicOff, kRed), Qt::white, kPale);
    // Clear button of the number box: red key; 2540 empty box (grey), 2541 with text.
    keyed(2540, IconButton(20, 20, State::Normal, Glyph::Clear, QColor(0xC4, 0xCC, 0xD4)), kKeyRed,
          Qt::white);
    keyed(2541, IconButton(20, 20, State::Normal, Glyph::Clear, QColor(0x56, 0x6B, 0x80)), kKeyRed,
          Qt::white);

    // Key tones: 4000-4009 digits, 4010 "*", 4011 "#".
    const double rows[] = {697, 770, 852, 941};
    const double cols[] = {1209, 1336, 1477};
    for (int d = 1; d <= 9; ++d) {
        // The row is (d - 1) / 3 and the column is (d - 1) % 3. For d = 5 that gives 770 Hz and
        // 1336 Hz.
        out.Bytes("WAVE", 4000 + d, Dtmf(rows[(d - 1) / 3], cols[(d - 1) % 3]), "wav");
    }
    // "0", "*" and "#" share the last row's 941 Hz, paired with the middle, left and right column
    // tones.
    out.Bytes("WAVE", 4000, Dtmf(941, 1336), "wav");
    out.Bytes("WAVE", 4010, Dtmf(941, 1209), "wav");
    out.Bytes("WAVE", 4011, Dtmf(941, 1477), "wav");
    // Spoken announcements 4020-4030 (committed, made by tools/skinvoice).
    for (int id = 4020; id <= 4030; ++id) {
        const QString path = sourceDir + QStringLiteral("/sounds/%1.wav").arg(id);
        // An announcement file that is missing from the source tree leaves no entry, so the
        // collection is still written without it.
        if (QFile::exists(path)) {
            out.File("WAVE", id, path);
        }
    }
}

// The frame pieces of the framed dialogs (black is their transparent colour).
void PaintFrame(Output& out) {
    // Each piece starts all black, which these dialogs treat as transparent. Only what the painter
    // draws becomes visible.
    auto piece = [&](int id, int w, int h, const std::function<void(QPainter&)>& paint) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        paint(p);
        p.end();
        out.Image("BITMAP", id, image);
    };
    // The band is a 26-pixel gradient, light to dark from top to bottom, capped by one dark line
    // along its top edge.
    auto band = [](QPainter& p, int w) {
        QLinearGradient g(0, 0, 0, 26);
        g.setColorAt(0, kBlueLight);
        g.setColorAt(0.5, kBlue);
        g.setColorAt(1, kBlueDark);
        p.fillRect(QRect(0, 0, w, 26), g);
        p.fillRect(QRect(0, 0, w, 1), kBlueDark);
    };
    piece(217, 26, 26, [&](QPainter& p) {
        band(p, 26);
        p.fillRect(QRect(0, 0, 1, 26), kBlueDark);
        // The three black pixels at (0, 0), (1, 0) and (0, 1) cut the outer corner back to
        // transparent, which rounds the top-left corner. Piece 219 mirrors this at the top-right.
        p.fillRect(QRect(0, 0, 2, 1), Qt::black);
        p.fillRect(QRect(0, 0, 1, 2), Qt::black);
    });
    piece(218, 26, 26, [&](QPainter& p) { band(p, 26); });
    piece(219, 26, 26, [&](QPainter& p) {
        band(p, 26);
        p.fillRect(QRect(25, 0, 1, 26), kBlueDark);
        p.fillRect(QRect(24, 0, 2, 1), Qt::black);
        p.fillRect(QRect(25, 0, 1, 2), Qt::black);
    });
    // Side and bottom edges: a dark outer line, a light inner line, white inside.
    piece(220, 16, 16, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 16, 16), Qt::white);
        p.fillRect(QRect(0, 0, 1, 16), kBlueDark);
        // Each edge piece has a dark outer line and a lighter line just inside it. Pieces 251 and
        // 250 have only dark lines and put them on two sides, forming the bottom-left and
        // bottom-right corners.
        p.fillRect(QRect(1, 0, 1, 16), kBlueLight.lighter(120));
    });
    piece(248, 16, 16, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 16, 16), Qt::white);
        p.fillRect(QRect(15, 0, 1, 16), kBlueDark);
        p.fillRect(QRect(14, 0, 1, 16), kBlueLight.lighter(120));
    });
    piece(222, 16, 16, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 16, 16), Qt::white);
        p.fillRect(QRect(0, 15, 16, 1), kBlueDark);
        p.fillRect(QRect(0, 14, 16, 1), kBlueLight.lighter(120));
    });
    piece(251, 16, 16, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 16, 16), Qt::white);
        p.fillRect(QRect(0, 15, 16, 1), kBlueDark);
        p.fillRect(QRect(0, 0, 1, 16), kBlueDark);
    });
    piece(250, 16, 16, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 16, 16), Qt::white);
        p.fillRect(QRect(0, 15, 16, 1), kBlueDark);
        p.fillRect(QRect(15, 0, 1, 16), kBlueDark);
    });
}

QImage GifFrameImage(int w, int h, const std::function<void(QPainter&)>& paint) {
    // GIF frames are opaque RGB32 on a light grey, so no frame carries alpha.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return image;
}

void PaintProgram(Output& out, const QString& sourceDir) {
    // The frame pieces are registered first, in the same collection as the backgrounds.
    PaintFrame(out);
    const QString brand = QStringLiteral("Quillo");
    struct Background {
        int id, w, h;
        bool title, keyed;
    };
    // Each row gives the id, the size, whether it has a title band and whether it has keyed
    // corners. Only 223 is given the brand text.
    const Background backgrounds[] = {
        {223, 290, 520, true, true}, {209, 270, 380, false, true},  {183, 270, 380, false, false},
        {191, 180, 50, false, true}, {238, 227, 48, false, true},   {231, 278, 155, true, true},
        {239, 252, 185, true, true}, {247, 597, 452, false, false}, {252, 585, 464, true, true},
        {267, 420, 320, true, true}, {270, 470, 650, true, true},   {32832, 300, 360, true, true}};
    for (const auto& b : backgrounds) {
        out.Image("BITMAP", b.id,
                  WindowBackground(b.w, b.h, b.title, b.keyed, b.id == 223 ? brand : QString()));
    }
    out.Image("BITMAP", 135, MainWindowBackground(brand));
    // Volume slider: channel 64 x 24 and thumb 12 x 12.
    {
        // The channel is opaque and pale. The wedge grows from 2 pixels high at x = 3 to 10 pixels
        // high at x = 61, so it reads as a volume ramp.
        QImage channel(64, 24, QImage::Format_RGB32);
        channel.fill(QColor(0xEE, 0xF5, 0xFC));
        QPainter p(&channel);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath wedge;
        wedge.moveTo(3, 15);
        wedge.lineTo(61, 7);
        wedge.lineTo(61, 17);
        wedge.lineTo(3, 17);
        wedge.closeSubpath();
        QLinearGradient g(0, 0, 64, 0);
        g.setColorAt(0, kBlueLight.lighter(130));
        g.setColorAt(1, kBlue);
        p.fillPath(wedge, g);
        p.end();
        out.Image("BITMAP", 188, channel);
        QImage thumb(12, 12, QImage::Format_RGB32);
        thumb.fill(QColor(0xEE, 0xF5, 0xFC));
        QPainter t(&thumb);
        t.setRenderHint(QPainter::Antialiasing);
        // The thumb's highlight is centred up and left of the middle, so it looks lit from the
        // top-left, like the other round pictures.
        QRadialGradient rg(QPointF(4.5, 4), 7);
        rg.setColorAt(0, Qt::white);
        rg.setColorAt(1, kBlue);
        t.setBrush(rg);
        t.setPen(QPen(kBlueDark, 1));
        t.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        t.end();
        out.Image("BITMAP", 189, thumb);
    }
    // Phone-book row icon (white key), group header, chat tabs.
    out.Image("BITMAP", 160,
              KeyedBitmap(IconButton(16, 16, State::Normal, Glyph::Person, kBlue), Qt::white, kPale));
    {
        QImage header(200, 27, QImage::Format_RGB32);
        QPainter p(&header);
        QLinearGradient g(0, 0, 0, 27);
        g.setColorAt(0, QColor(0xF4, 0xF9, 0xFE));
        g.setColorAt(1, QColor(0xD6, 0xE7, 0xF8));
        p.fillRect(header.rect(), g);
        // The last row of the header is a 1-pixel border line under the gradient.
        p.fillRect(QRect(0, 26, 200, 1), QColor(0xB7, 0xCC, 0xE2));
        p.end();
        out.Image("BITMAP", 207, header);
    }
    for (int id : {263, 264}) {
        QImage tab(120, 28, QImage::Format_RGB32);
        tab.fill(Qt::white);
        QPainter p(&tab);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 28);
        g.setColorAt(0, id == 263 ? Qt::white : QColor(0xE4, 0xEE, 0xF8));
        g.setColorAt(1, id == 263 ? kPale : QColor(0xC9, 0xDC, 0xF0));
        p.setBrush(g);
        p.setPen(QPen(kBlueLight, 1));
        // The rectangle is 34 pixels tall in a 28-pixel image, so only the top corners are
        // rounded. 263 gets the white-to-pale gradient and 264 a bluer one.
        p.drawRoundedRect(QRectF(0.5, 0.5, 119, 34), 6, 6);
        p.end();
        out.Image("BITMAP", id, tab);
    }
    // Icons: 133 program, 228 about/update, 259 new message, 107/108 updater.
    const auto appIcon = AppIcon;
    // The same painter is used for every icon, at 64, 32, 48 and 16 pixels, with its colour and
    // glyph.
    out.Image("ICON", 133, appIcon(64, kGreen, Glyph::Phone));
    out.Image("ICON", 228, appIcon(32, kGreen, Glyph::Phone));
    out.Image("ICON", 259, appIcon(32, kOrange, Glyph::Envelope));
    out.Image("ICON", 107, appIcon(48, kBlue, Glyph::Switch));
    out.Image("ICON", 108, appIcon(16, kBlue, Glyph::Switch));
    // Cursors of the contact tree: 228 over a group header (grab), 229 elsewhere (drag).
    out.Image("CURSOR", 228, IconButton(24, 24, State::Normal, Glyph::People, kBlueDark));
    out.Image("CURSOR", 229, IconButton(24, 24, State::Normal, Glyph::Person, kBlueDark));

    // GIF 179: the waiting banner (a light sweeping over the product name).
    {
        std::vector<GifFrame> frames;
        for (int i = 0; i < 12; ++i) {
            QImage f = GifFrameImage(240, 60, [&](QPainter& p) {
                QLinearGradient g(0, 0, 240, 0);
                g.setColorAt(0, kBlueDark);
                g.setColorAt(1, kBlue);
                p.fillRect(QRect(0, 0, 240, 60), g);
                // The shine is 60 pixels wide and moves 30 pixels per frame. Frame 0 covers x =
                // -60 to 0, just left of the banner, and frame 11 covers x = 270 to 330, past its
                // right edge, so the light crosses the whole width.
                const double x = -60 + i * 30;
                QLinearGradient shine(x, 0, x + 60, 0);
                shine.setColorAt(0, QColor(255, 255, 255, 0));
                shine.setColorAt(0.5, QColor(255, 255, 255, 70));
                shine.setColorAt(1, QColor(255, 255, 255, 0));
                p.fillRect(QRect(0, 0, 240, 60), shine);
                p.setBrush(kGreen);
                p.setPen(Qt::NoPen);
                p.drawEllipse(QRectF(14, 12, 36, 36));
                DrawGlyph(p, Glyph::Phone, QRectF(21, 19, 22, 22), Qt::white);
                p.setPen(Qt::white);
                p.setFont(UiFont(18, true));
                p.drawText(QRect(60, 6, 180, 30), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromUtf8("Quillo 网络电话"));
                p.setFont(UiFont(12));
                p.drawText(QRect(60, 32, 180, 22), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromUtf8("清晰通话 · 好友畅聊"));
            });
            frames.push_back({f, {0, 0}, 12, 1});
        }
        out.Bytes("GIF", 179, WriteGif(240, 60, frames), "gif");
    }
    // GIF 201: the busy picture while logging in (237 x 287), a phone with growing waves. The
    // login dialog's advert covers its lowest 38 pixels, so everything is drawn above them.
    {
        std::vector<GifFrame> frames;
        for (int i = 0; i < 8; ++i) {
            QImage f = GifFrameImage(237, 287, [&](QPainter& p) {
                QLinearGradient g(0, 0, 0, 287);
                g.setColorAt(0, QColor(0xF6, 0xFA, 0xFE));
                g.setColorAt(1, QColor(0xDD, 0xEB, 0xF8));
                p.fillRect(QRect(0, 0, 237, 287), g);
                const QPointF c(118, 100);
                for (int k = 0; k < 3; ++k) {
                    // The three rings are 16 pixels apart and each grows by 6 per frame, wrapping
                    // within 48. Frame 0 has radii 40, 56 and 72; frame 7 has 82, 50 and 66.
                    const double r = 40 + ((i * 6 + k * 16) % 48);
                    // A ring fades as it grows: radius 40 gives alpha 200 and radius 87, the
                    // largest, gives 12. The max keeps the alpha from going below zero.
                    const int alpha = std::max(0, 200 - static_cast<int>((r - 40) * 4));
                    p.setPen(QPen(QColor(0x2B, 0x7F, 0xD0, alpha), 3));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(c, r, r);
                }
                p.setBrush(kGreen);
                p.setPen(Qt::NoPen);
                p.drawEllipse(c, 36, 36);
                DrawGlyph(p, Glyph::Phone, QRectF(c.x() - 22, c.y() - 22, 44, 44), Qt::white);
                p.setPen(kBlueDark);
                p.setFont(UiFont(15, true));
                // The frame number modulo 4 gives zero to three dots, so frames 4 to 7 repeat the
                // dots of frames 0 to 3.
                const QString dots = QString(".").repeated(i % 4);
                p.drawText(QRect(0, 186, 237, 26), Qt::AlignCenter, QString::fromUtf8("正在登录") + dots);
                p.setPen(QColor(0x6A, 0x86, 0xA3));
                p.setFont(UiFont(12));
                // The lowest text ends at y = 236, above the covered strip that starts at y = 249.
                p.drawText(QRect(0, 214, 237, 22), Qt::AlignCenter, QString::fromUtf8("请稍候"));
            });
            frames.push_back({f, {0, 0}, 15, 1});
        }
        out.Bytes("GIF", 201, WriteGif(237, 287, frames), "gif");
    }
    // Sounds of the program: 202 key click, 203 ring-back (450 Hz, 1 s on, 4 s off), 204 ring,
    // 260 and 261 message chimes.
    out.Bytes("WAVE", 202, WriteToneWav({{{1800}, 25, 0.25}}), "wav");
    out.Bytes("WAVE", 203, WriteToneWav({{{450}, 1000, 0.4}, {{}, 4000}}), "wav");
    // The ring is two 400 ms bursts of the summed pair, 100 ms apart, followed by 1800 ms of
    // silence, 2.7 seconds in all.
    out.Bytes("WAVE", 204,
              WriteToneWav({{{880, 1100}, 400, 0.4}, {{}, 100}, {{880, 1100}, 400, 0.4}, {{}, 1800}}), "wav");
    // The chimes rise in pitch: two notes lasting 340 ms in all for 260, and three notes lasting
    // 420 ms for 261.
    out.Bytes("WAVE", 260, WriteToneWav({{{784}, 120, 0.35}, {{1047}, 220, 0.35}}), "wav");
    out.Bytes("WAVE", 261, WriteToneWav({{{1047}, 110, 0.35}, {{1319}, 110, 0.35}, {{1568}, 200, 0.35}}),
              "wav");
    // Menus are text files kept in the source tree.
    QDir menus(sourceDir + "/menus");
    for (const QString& name : menus.entryList({"*.menu"}, QDir::Files)) {
        // The id is the file name up to its first dot, so "130.menu" becomes MENU/130. A name that
        // is not a number gives 0 under QString::toInt, and two such files share the alias MENU/0,
        // with the later one replacing the earlier.
        out.File("MENU", name.section('.', 0, 0).toInt(), menus.absoluteFilePath(name));
    }
    // Texts (the user agreement) likewise.
    QDir texts(sourceDir + "/texts");
    for (const QString& name : texts.entryList({"*.txt"}, QDir::Files)) {
        out.File("TXT", name.section('.', 0, 0).toInt(), texts.absoluteFilePath(name));
    }
}

// An advert banner: a coloured band with a light sweeping over it, a round badge with a glyph,
// a headline and a line of small print.
QByteArray AdvertBanner(QColor from, QColor to, QColor badge, Glyph glyph, const QString& headline,
                        const QString& line) {
    constexpr int kW = 240;
    constexpr int kH = 60;
    std::vector<GifFrame> frames;
    for (int i = 0; i < 10; ++i) {
        QImage f = GifFrameImage(kW, kH, [&](QPainter& p) {
            // The band's gradient runs corner to corner, from the top-left colour to the
            // bottom-right colour.
            QLinearGradient g(0, 0, kW, kH);
            g.setColorAt(0, from);
            g.setColorAt(1, to);
            p.fillRect(QRect(0, 0, kW, kH), g);
            // The shine is 70 pixels wide and moves 36 pixels per frame. Frame 0 covers x = -80 to
            // -10 and frame 9 covers x = 244 to 314, so it starts and ends outside the banner.
            const double x = -80 + i * 36;
            QLinearGradient shine(x, 0, x + 70, 0);
            shine.setColorAt(0, QColor(255, 255, 255, 0));
            shine.setColorAt(0.5, QColor(255, 255, 255, 80));
            shine.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(QRect(0, 0, kW, kH), shine);
            p.setBrush(badge);
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(QRectF(10, 10, 40, 40));
            DrawGlyph(p, glyph, QRectF(18, 18, 24, 24), Qt::white);
            p.setPen(Qt::white);
            p.setFont(UiFont(17, true));
            p.drawText(QRect(60, 5, 176, 28), Qt::AlignLeft | Qt::AlignVCenter, headline);
            p.setPen(QColor(255, 255, 255, 225));
            p.setFont(UiFont(12));
            p.drawText(QRect(60, 32, 176, 22), Qt::AlignLeft | Qt::AlignVCenter, line);
        });
        frames.push_back({f, {0, 0}, i == 0 ? 150 : 8, 1});
    }
    return WriteGif(kW, kH, frames);
}

// The desktop's icon of the program in the hicolor theme's sizes:
// <folder>/<n>x<n>/apps/quillo.png, the same picture as the program's own icon 133.
int PaintDesktopIcons(const QString& folder) {
    // The icons are painted by the same AppIcon as resource 133, so the border width scales with
    // the size. It is 1 pixel at 16 and 8 pixels at 256.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        // The first folder or file that fails ends the run with 1, and the larger sizes are not
        // written.
        if (!QDir().mkpath(apps) || !AppIcon(size, kGreen, Glyph::Phone).save(apps + "/quillo.png", "PNG")) {
            return 1;
        }
    }
    return 0;
}

int PaintAdverts(const QString& folder) {
    QDir().mkpath(folder);
    // All three banners are painted before any file is opened, and each is kept as its finished
    // GIF bytes.
    const struct {
        const char* name;
        QByteArray gif;
    } banners[] = {
        {"ad1.gif",
         AdvertBanner(kOrange, QColor(0xE0, 0x48, 0x3E), kGreen, Glyph::Money,
                      QString::fromUtf8("充值100送50元"), QString::fromUtf8("话费多多 · 本月有效"))},
        {"ad2.gif", AdvertBanner(kBlueDark, kBlue, kGreen, Glyph::Phone, QString::fromUtf8("拨打10099试听"),
                                 QString::fromUtf8("网络电话 · 清晰通话"))},
        {"ad3.gif",
         AdvertBanner(QColor(0x1E, 0x8E, 0x7E), kGreen, kOrange, Glyph::People,
                      QString::fromUtf8("邀请好友一起聊"), QString::fromUtf8("社区好友 · 畅聊不停"))},
    };
    for (const auto& b : banners) {
        QFile f(folder + "/" + QLatin1String(b.name));
        // A failed open or a short write returns 1 at once, and any banners after it are left
        // unwritten.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b.gif) != b.gif.size()) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The variable must be set before QGuiApplication is constructed, so the tool runs without a
    // display. The application object is still needed for fonts and text painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The three flag modes are checked before the argument count. Any other pair of arguments is
    // taken as an output folder and a source folder.
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--adverts")) {
        return PaintAdverts(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--faces")) {
        return PaintFaces(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--desktop-icons")) {
        return PaintDesktopIcons(QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 3) {
        fprintf(stderr,
                "usage: skinpaint <output folder> <res source folder>\n"
                "       skinpaint --adverts <folder>\n"
                "       skinpaint --faces <folder>\n"
                "       skinpaint --desktop-icons <folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString sourceDir = QString::fromLocal8Bit(argv[2]);
    // The substitution lets UiFont's family fall back to the CJK font when the named one is not
    // installed, so the Chinese captions still render.
    QFont::insertSubstitution(QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"));
    // The skin collection's aliases sit under prefix "/", and the program's under "/quillo".
    Output skin(outDir, "Pavisk", "/");
    PaintSkin(skin, sourceDir);
    Output program(outDir, "QuilloRes", "/quillo");
    PaintProgram(program, sourceDir);
    // The skin's .qrc is written first. If it fails, && stops before the program's .qrc is
    // written, and the result is 1.
    return skin.Write() && program.Write() ? 0 : 1;
}
