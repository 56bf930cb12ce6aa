/*
 * Paints the chat faces as 24x24 animated GIFs of eight frames each, writing one "<number>.gif"
 * per face into a folder. A face's number picks one of eight moods (cycling) and one of five skin
 * tones (changing every eight numbers). FaceFrame draws one frame from the number and frame index,
 * using Eye and Mouth for the features, while a sine wave over the loop drives bouncing, mouth
 * size and heart size. PaintFaces collects the frames of each face, encodes them with WriteGif and
 * stops at the first file it cannot write.
 */
#include "Faces.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "GifWriter.h"

namespace {

constexpr int kSize = 24;
constexpr int kFrames = 8;

enum class Mood { Smile, Grin, Wink, Surprised, Sad, Laugh, Cool, Love };

// With 40 faces, (number - 1) / 8 runs from 0 to 4, so each tone covers one run of the eight
// moods.
const QColor kSkins[] = {QColor(0xFF, 0xD3, 0x3C), QColor(0xFF, 0xB8, 0x4D), QColor(0xFF, 0xE0, 0x70),
                         QColor(0xF9, 0xC0, 0x5A), QColor(0xFF, 0xA8, 0x8C)};

// open scales the eye's height, so 1.0 gives a vertical radius of 2.2. Below 0.25 a short flat
// line is drawn instead, which shows a shut eye.
void Eye(QPainter& p, QPointF c, double open) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x22, 0x11));
    if (open < 0.25) {
        p.setPen(QPen(QColor(0x33, 0x22, 0x11), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 1.8, c.y()), QPointF(c.x() + 1.8, c.y()));
        return;
    }
    p.drawEllipse(c, 1.6, 2.2 * open);
}

// phase enlarges the moving part: the control point of the smile sinks (19 + phase), the grin
// sinks twice as fast, the surprised mouth widens and the frown's arch rises. Cool ignores phase.
// Callers pass 0 to 0.8.
void Mouth(QPainter& p, Mood mood, double phase) {
    const QColor ink(0x7A, 0x2E, 0x12);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (mood) {
        case Mood::Smile:
        case Mood::Wink:
        case Mood::Love:
            path.moveTo(7, 14.5);
            path.quadTo(12, 19 + phase, 17, 14.5);
            p.drawPath(path);
            break;
        case Mood::Grin:
        case Mood::Laugh: {
            p.setBrush(QColor(0xB0, 0x30, 0x20));
            path.moveTo(6.5, 13.5);
            path.quadTo(12, 21 + 2 * phase, 17.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Mood::Surprised:
            p.setBrush(QColor(0x7A, 0x2E, 0x12));
            p.drawEllipse(QPointF(12, 16.5), 2.0 + phase, 2.4 + phase);
            break;
        case Mood::Sad:
            path.moveTo(8, 18);
            path.quadTo(12, 14 - phase, 16, 18);
            p.drawPath(path);
            break;
        case Mood::Cool:
            path.moveTo(8, 16);
            path.quadTo(12, 18, 16, 15.5);
            p.drawPath(path);
            break;
    }
}

QImage FaceFrame(int number, int frame) {
    // This depends on the order of Mood. For example, number 14 gives 13 % 8 = 5, which is Laugh,
    // and 13 / 8 = 1, which is the second skin tone.
    const Mood mood = static_cast<Mood>((number - 1) % 8);
    const QColor skin = kSkins[((number - 1) / 8) % 5];
    // t takes the values 0, 0.125 ... 0.875, so one full sine period spans the loop without
    // repeating its first frame. Using abs(wave) makes the motion peak twice per loop.
    const double t = frame / static_cast<double>(kFrames);
    const double wave = std::sin(t * 2 * M_PI);
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Laugh lifts the whole face by up to 1.5 px through the translation. The corner mark later
    // undoes this with resetTransform so that it stays still.
    const double bounce = mood == Mood::Laugh ? std::abs(wave) * 1.5 : 0;
    p.translate(0, -bounce);
    QRadialGradient g(QPointF(9, 8), 14);
    g.setColorAt(0, skin.lighter(125));
    g.setColorAt(1, skin.darker(112));
    p.setBrush(g);
    p.setPen(QPen(skin.darker(150), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    // A blink near the end of each loop; the wink keeps one eye shut half the time.
    const double open = frame == kFrames - 1 ? 0.1 : 1.0;
    if (mood == Mood::Cool) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x20, 0x28));
        p.drawRoundedRect(QRectF(5, 7.5, 6, 4), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 7.5, 6, 4), 1.5, 1.5);
        p.drawRect(QRectF(10, 8, 4, 1.2));
    } else if (mood == Mood::Love) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x30, 0x40));
        const double s = 1.0 + 0.25 * std::abs(wave);
        for (double cx : {8.0, 16.0}) {
            QPainterPath heart;
            heart.moveTo(cx, 11.5 * 1.0 + s);
            heart.cubicTo(cx - 4 * s, 8, cx - 2 * s, 5.5, cx, 7.5);
            heart.cubicTo(cx + 2 * s, 5.5, cx + 4 * s, 8, cx, 11.5 + s);
            p.drawPath(heart);
        }
    } else {
        Eye(p, QPointF(8.5, 9.5), open);
        // For Wink the right eye stays shut in frames 4 to 7.
        Eye(p, QPointF(15.5, 9.5), mood == Mood::Wink && frame >= kFrames / 2 ? 0.1 : open);
    }
    if (mood == Mood::Sad) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4A, 0x9A, 0xE8));
        // The tear slides down from y = 12.5 to 16 over the loop (4 × 0.875 = 3.5).
        p.drawEllipse(QPointF(6.5, 12.5 + 4 * t), 1.2, 1.6);
    }
    Mouth(p, mood, 0.8 * std::abs(wave));
    // The face's number as a tiny mark in the corner keeps the set tellable apart.
    if (number > 8) {
        p.resetTransform();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv((number * 47) % 360, 200, 220));
        p.drawEllipse(QPointF(20.5, 20.5), 2.6, 2.6);
    }
    p.end();
    return image;
}

}  // namespace

int PaintFaces(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return 1;
    }
    for (int number = 1; number <= kFaceCount; ++number) {
        std::vector<GifFrame> frames;
        for (int f = 0; f < kFrames; ++f) {
            // The first frame is held for 40 hundredths of a second and the rest for 12 each, with
            // disposal 1.
            frames.push_back({FaceFrame(number, f), {0, 0}, f == 0 ? 40 : 12, 1});
        }
        const QByteArray gif = WriteGif(kSize, kSize, frames);
        QFile file(folder + "/" + QString::number(number) + ".gif");
        // A failed open or a short write returns 1 at once, and files already written stay in the
        // folder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(gif) != gif.size()) {
            return 1;
        }
    }
    return 0;
}
