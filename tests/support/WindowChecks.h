// Checks on grabbed windows that catch what a person would see at once: the key colour showing
// where a shape should be cut, children sticking out of their parents, unreadable text.
#pragma once

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace testsupport {

// Pixels of exactly the key colour (pure red) that are not fully transparent.
inline int KeyColourPixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            count += qAlpha(line[x]) != 0 && (line[x] & 0xFFFFFF) == 0xFF0000;
        }
    }
    return count;
}

// Relative luminance and the contrast ratio of two colours (WCAG 2): 1 for equal colours, 21
// for black on white; 4.5 is what running text needs.
inline double RelativeLuminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
inline double ContrastRatio(QRgb a, QRgb b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of text drawn in `ink` over the picture in `area`: the ratio between the ink and
// the median background luminance there (pixels close to the ink are taken as the text itself).
inline double TextContrast(const QImage& image, const QRect& area, QRgb ink) {
    std::vector<double> background;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (ContrastRatio(c, ink) > 1.5) {
                background.push_back(RelativeLuminance(c));
            }
        }
    }
    if (background.empty()) {
        return 1.0;
    }
    std::nth_element(background.begin(), background.begin() + background.size() / 2, background.end());
    const double lb = background[background.size() / 2];
    const double li = RelativeLuminance(ink);
    return (std::max(lb, li) + 0.05) / (std::min(lb, li) + 0.05);
}

// Every visible child, at any depth, whose rectangle is not inside its parent's: "class (x,y wxh)
// in parent (wxh)" for each.
inline std::vector<std::string> ChildrenOutsideParents(const QWidget& top) {
    std::vector<std::string> out;
    for (const QWidget* child : top.findChildren<QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        if (child->isWindow() || parent == nullptr || !child->isVisibleTo(&top)) {
            continue;
        }
        if (!parent->rect().contains(child->geometry())) {
            const QRect g = child->geometry();
            out.push_back(std::string(child->metaObject()->className()) + " (" + std::to_string(g.x()) + "," +
                          std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                          std::to_string(g.height()) + ") in " + parent->metaObject()->className() + " (" +
                          std::to_string(parent->width()) + "x" + std::to_string(parent->height()) + ")");
        }
    }
    return out;
}

}  // namespace testsupport
