// Pictogram drawing with QPainterPath, scaled to the box.
#include "Glyphs.h"

#include <QPainterPath>
#include <cmath>

namespace {

// A closed outline that Phone fills as it is and HangUp fills rotated.
QPainterPath Handset() {
    // A telephone handset in a 0-1 box, earpiece top-left, mouthpiece bottom-right.
    QPainterPath path;
    path.moveTo(0.22, 0.08);
    path.cubicTo(0.30, 0.05, 0.36, 0.18, 0.40, 0.28);
    path.cubicTo(0.42, 0.34, 0.34, 0.38, 0.33, 0.42);
    path.cubicTo(0.38, 0.55, 0.46, 0.63, 0.58, 0.68);
    path.cubicTo(0.62, 0.66, 0.66, 0.58, 0.72, 0.60);
    path.cubicTo(0.82, 0.64, 0.95, 0.70, 0.92, 0.78);
    path.cubicTo(0.88, 0.90, 0.78, 0.96, 0.66, 0.94);
    path.cubicTo(0.40, 0.88, 0.12, 0.60, 0.06, 0.34);
    path.cubicTo(0.04, 0.22, 0.12, 0.11, 0.22, 0.08);
    path.closeSubpath();
    return path;
}

}  // namespace

// Maps the unit square onto box with translate and scale, so every shape below uses 0 to 1
// coordinates. save and restore leave the caller's painter state unchanged.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width(), box.height());
    // Pen widths are in unit coordinates, so 2 / width gives about 2 device pixels at any size. A
    // 24-wide box gives lw ≈ 0.083 and a base pen of about 2.2 px. Only the box width is used for
    // this.
    const double lw = 2.0 / std::max(1.0, box.width());
    QPen pen(colour, lw * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        // Draws nothing, though the state is still saved and restored.
        case Glyph::None:
            break;
        case Glyph::Close:
        case Glyph::Clear:
            // setPen stores a copy, so the widened pen has to be set again for the change to take
            // effect.
            pen.setWidthF(lw * 1.4);
            p.setPen(pen);
            p.drawLine(QPointF(0.25, 0.25), QPointF(0.75, 0.75));
            p.drawLine(QPointF(0.75, 0.25), QPointF(0.25, 0.75));
            break;
        case Glyph::Minimise:
            pen.setWidthF(lw * 1.4);
            p.setPen(pen);
            p.drawLine(QPointF(0.25, 0.68), QPointF(0.75, 0.68));
            break;
        case Glyph::Phone:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(Handset());
            break;
        case Glyph::HangUp: {
            // The handset is turned 135° about its own centre. The steps carry the point (0.5,
            // 0.5) to (0.5, 0.55), so the turned shape also sits 0.05 lower.
            p.translate(0.5, 0.55);
            p.rotate(135);
            p.translate(-0.5, -0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPath(Handset());
            break;
        }
        case Glyph::Envelope:
            p.drawRoundedRect(QRectF(0.12, 0.25, 0.76, 0.52), 0.05, 0.05);
            p.drawPolyline(QPolygonF({QPointF(0.14, 0.28), QPointF(0.5, 0.55), QPointF(0.86, 0.28)}));
            break;
        case Glyph::People:
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0.22, 0.18, 0.24, 0.24));
            // Chord angles are in sixteenths of a degree, so 0 to 180×16 is the upper half of the
            // ellipse, which forms the shoulders.
            p.drawChord(QRectF(0.10, 0.46, 0.48, 0.50), 0, 180 * 16);
            // The second figure uses a lighter tone so that it stands apart from the first where
            // they overlap.
            p.setBrush(colour.lighter(130));
            p.drawEllipse(QRectF(0.56, 0.24, 0.2, 0.2));
            p.drawChord(QRectF(0.48, 0.50, 0.42, 0.42), 0, 180 * 16);
            break;
        case Glyph::Person:
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0.34, 0.14, 0.32, 0.32));
            p.drawChord(QRectF(0.18, 0.52, 0.64, 0.64), 0, 180 * 16);
            break;
        case Glyph::History:
            p.drawEllipse(QRectF(0.15, 0.15, 0.7, 0.7));
            // The clock hands run from the centre up to 12 and out towards about 4.
            p.drawPolyline(QPolygonF({QPointF(0.5, 0.28), QPointF(0.5, 0.5), QPointF(0.66, 0.6)}));
            break;
        case Glyph::Gear: {
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            QPainterPath path;
            // Each tooth is the same rectangle 0.22 to 0.42 above the centre, turned by i × 45°
            // about (0.5, 0.5). The path is emptied after each tooth so that the turns do not
            // build on each other.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                path.addRect(QRectF(-0.07, -0.42, 0.14, 0.2));
                QTransform t;
                t.translate(0.5, 0.5);
                t.rotateRadians(a);
                p.drawPath(t.map(path));
                path = QPainterPath();
            }
            p.drawEllipse(QRectF(0.22, 0.22, 0.56, 0.56));
            // The hub is painted white over the body rather than cut out, so it shows white on any
            // background.
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(0.38, 0.38, 0.24, 0.24));
            break;
        }
        case Glyph::Help:
        case Glyph::Info: {
            p.drawEllipse(QRectF(0.12, 0.12, 0.76, 0.76));
            QFont f("DejaVu Sans");
            f.setBold(true);
            f.setPixelSize(std::max(6, static_cast<int>(box.height() * 0.55)));
            // Text is drawn without the unit scale: resetTransform clears every transform on p,
            // inside a nested save. The letter is centred in box at a pixel size of 55% of the box
            // height, but never below 6.
            p.save();
            p.resetTransform();
            p.setFont(f);
            p.setPen(colour);
            p.drawText(box, Qt::AlignCenter, glyph == Glyph::Help ? "?" : "i");
            p.restore();
            break;
        }
        case Glyph::Search:
            pen.setWidthF(lw * 1.3);
            p.setPen(pen);
            p.drawEllipse(QRectF(0.16, 0.16, 0.46, 0.46));
            p.drawLine(QPointF(0.56, 0.56), QPointF(0.84, 0.84));
            break;
        case Glyph::Plus:
            pen.setWidthF(lw * 1.5);
            p.setPen(pen);
            p.drawLine(QPointF(0.5, 0.2), QPointF(0.5, 0.8));
            p.drawLine(QPointF(0.2, 0.5), QPointF(0.8, 0.5));
            break;
        case Glyph::ArrowLeft:
            p.setBrush(colour);
            // The pen is still set here, so the arrow is both filled and outlined.
            p.drawPolygon(QPolygonF({QPointF(0.65, 0.2), QPointF(0.3, 0.5), QPointF(0.65, 0.8)}));
            break;
        case Glyph::ArrowRight:
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(0.35, 0.2), QPointF(0.7, 0.5), QPointF(0.35, 0.8)}));
            break;
        case Glyph::Backspace:
            p.drawPolygon(QPolygonF({QPointF(0.08, 0.5), QPointF(0.3, 0.24), QPointF(0.9, 0.24),
                                     QPointF(0.9, 0.76), QPointF(0.3, 0.76)}));
            p.drawLine(QPointF(0.45, 0.38), QPointF(0.7, 0.62));
            p.drawLine(QPointF(0.7, 0.38), QPointF(0.45, 0.62));
            break;
        case Glyph::Speaker:
        case Glyph::SpeakerOff:
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF({QPointF(0.12, 0.38), QPointF(0.3, 0.38), QPointF(0.52, 0.18),
                                     QPointF(0.52, 0.82), QPointF(0.3, 0.62), QPointF(0.12, 0.62)}));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (glyph == Glyph::Speaker) {
                // Arcs from -50° to +50° open to the right, and the two radii give two sound
                // waves.
                p.drawArc(QRectF(0.42, 0.3, 0.26, 0.4), -50 * 16, 100 * 16);
                p.drawArc(QRectF(0.42, 0.16, 0.44, 0.68), -50 * 16, 100 * 16);
            } else {
                p.drawLine(QPointF(0.62, 0.36), QPointF(0.88, 0.64));
                p.drawLine(QPointF(0.88, 0.36), QPointF(0.62, 0.64));
            }
            break;
        case Glyph::Mic:
        case Glyph::MicOff:
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(0.38, 0.1, 0.24, 0.46), 0.12, 0.12);
            p.setBrush(Qt::NoBrush);
            // An arc from 180° through 180° more draws the lower half, which is the holder under
            // the capsule.
            p.drawArc(QRectF(0.26, 0.3, 0.48, 0.4), 180 * 16, 180 * 16);
            p.drawLine(QPointF(0.5, 0.7), QPointF(0.5, 0.86));
            p.drawLine(QPointF(0.36, 0.86), QPointF(0.64, 0.86));
            if (glyph == Glyph::MicOff) {
                p.drawLine(QPointF(0.2, 0.15), QPointF(0.8, 0.85));
            }
            break;
        case Glyph::Smiley:
            p.drawEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
            p.setBrush(colour);
            p.drawEllipse(QRectF(0.34, 0.36, 0.08, 0.1));
            p.drawEllipse(QRectF(0.58, 0.36, 0.08, 0.1));
            p.setBrush(Qt::NoBrush);
            // The smile runs from 200° through 340°, along the bottom of the ellipse.
            p.drawArc(QRectF(0.3, 0.38, 0.4, 0.32), 200 * 16, 140 * 16);
            break;
        case Glyph::Picture:
            p.drawRect(QRectF(0.14, 0.22, 0.72, 0.56));
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(0.2, 0.72), QPointF(0.42, 0.46), QPointF(0.56, 0.62),
                                     QPointF(0.66, 0.52), QPointF(0.8, 0.72)}));
            p.drawEllipse(QRectF(0.62, 0.3, 0.1, 0.1));
            break;
        case Glyph::FontA: {
            p.drawPolyline(QPolygonF({QPointF(0.22, 0.82), QPointF(0.5, 0.16), QPointF(0.78, 0.82)}));
            p.drawLine(QPointF(0.33, 0.58), QPointF(0.67, 0.58));
            break;
        }
        case Glyph::Tools:
            pen.setWidthF(lw * 1.6);
            p.setPen(pen);
            p.drawLine(QPointF(0.25, 0.75), QPointF(0.62, 0.38));
            // A handle line plus a 250° arc drawn with a thicker pen.
            p.drawArc(QRectF(0.52, 0.14, 0.34, 0.34), 200 * 16, 250 * 16);
            break;
        case Glyph::Money: {
            p.drawEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
            p.drawLine(QPointF(0.36, 0.3), QPointF(0.5, 0.48));
            p.drawLine(QPointF(0.64, 0.3), QPointF(0.5, 0.48));
            p.drawLine(QPointF(0.5, 0.48), QPointF(0.5, 0.74));
            p.drawLine(QPointF(0.36, 0.52), QPointF(0.64, 0.52));
            p.drawLine(QPointF(0.36, 0.63), QPointF(0.64, 0.63));
            break;
        }
        case Glyph::Card:
            p.drawRoundedRect(QRectF(0.1, 0.24, 0.8, 0.52), 0.06, 0.06);
            p.setBrush(colour);
            p.drawRect(QRectF(0.1, 0.34, 0.8, 0.1));
            break;
        case Glyph::Chat:
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(0.1, 0.16, 0.8, 0.52), 0.14, 0.14);
            p.drawPolygon(QPolygonF({QPointF(0.26, 0.6), QPointF(0.22, 0.86), QPointF(0.46, 0.64)}));
            p.setBrush(Qt::white);
            for (double x : {0.32, 0.5, 0.68}) {
                p.drawEllipse(QPointF(x, 0.42), 0.05, 0.05);
            }
            break;
        case Glyph::Switch:
            // Two 150° arcs leave gaps at 0° to 30° and 180° to 210°, and the two triangles are
            // arrowheads at those gaps.
            p.drawArc(QRectF(0.18, 0.18, 0.64, 0.64), 30 * 16, 150 * 16);
            p.drawArc(QRectF(0.18, 0.18, 0.64, 0.64), 210 * 16, 150 * 16);
            p.setBrush(colour);
            p.drawPolygon(QPolygonF({QPointF(0.8, 0.24), QPointF(0.84, 0.44), QPointF(0.66, 0.38)}));
            p.drawPolygon(QPolygonF({QPointF(0.2, 0.76), QPointF(0.16, 0.56), QPointF(0.34, 0.62)}));
            break;
        case Glyph::Star: {
            QPolygonF star;
            // Ten points alternate between radii 0.45 and 0.2, 36° apart, starting straight up.
            // The centre y of 0.53 sets the star slightly low.
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 == 0 ? 0.45 : 0.2;
                const double a = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(0.5 + r * std::cos(a), 0.53 + r * std::sin(a));
            }
            p.setBrush(colour);
            p.setPen(QPen(colour.darker(140), lw * 0.6));
            p.drawPolygon(star);
            break;
        }
        case Glyph::Diamond:
            p.setBrush(colour);
            p.setPen(QPen(colour.darker(150), lw * 0.6));
            p.drawPolygon(QPolygonF({QPointF(0.2, 0.36), QPointF(0.34, 0.18), QPointF(0.66, 0.18),
                                     QPointF(0.8, 0.36), QPointF(0.5, 0.86)}));
            p.drawLine(QPointF(0.2, 0.36), QPointF(0.8, 0.36));
            break;
        case Glyph::Crown:
            p.setBrush(colour);
            p.setPen(QPen(colour.darker(150), lw * 0.6));
            p.drawPolygon(
                QPolygonF({QPointF(0.14, 0.76), QPointF(0.1, 0.28), QPointF(0.32, 0.5), QPointF(0.5, 0.2),
                           QPointF(0.68, 0.5), QPointF(0.9, 0.28), QPointF(0.86, 0.76)}));
            break;
        case Glyph::Medal:
            p.setBrush(colour);
            p.setPen(QPen(colour.darker(150), lw * 0.6));
            p.drawEllipse(QRectF(0.22, 0.3, 0.56, 0.56));
            p.drawPolygon(QPolygonF(
                {QPointF(0.3, 0.06), QPointF(0.44, 0.34), QPointF(0.56, 0.34), QPointF(0.7, 0.06)}));
            break;
        case Glyph::Globe:
            p.drawEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
            p.drawEllipse(QRectF(0.34, 0.14, 0.32, 0.72));
            p.drawLine(QPointF(0.14, 0.5), QPointF(0.86, 0.5));
            break;
    }
    // Undoes the unit scaling, the pen and the brush for the caller.
    p.restore();
}
