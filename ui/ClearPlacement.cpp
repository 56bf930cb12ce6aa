// Placing a window clear of the windows the user has open.
#include "ui/ClearPlacement.h"

#include <algorithm>

#include "ui/DockPlacement.h"

namespace {

QPoint InsideArea(const QRect& area, const QPoint& at, const QSize& size) {
    return QPoint(KeepInside(at.x(), size.width(), area.left(), area.left() + area.width()),
                  KeepInside(at.y(), size.height(), area.top(), area.top() + area.height()));
}

}  // namespace

std::optional<QPoint> PlaceClear(const QRect& workArea, const QRect& main, const QSize& size,
                                 const std::vector<QRect>& keepClear, int gap) {
    std::vector<QRect> taken{main};
    taken.insert(taken.end(), keepClear.begin(), keepClear.end());
    std::vector<QPoint> tries;
    for (const QRect& window : taken) {
        tries.emplace_back(window.left() + window.width() + gap, window.top());
        tries.emplace_back(window.left() - gap - size.width(), window.top());
    }
    tries.push_back(workArea.topLeft());
    tries.emplace_back(workArea.left() + workArea.width() - size.width(), workArea.top());
    tries.emplace_back(workArea.left(), workArea.top() + workArea.height() - size.height());
    tries.emplace_back(workArea.left() + workArea.width() - size.width(),
                       workArea.top() + workArea.height() - size.height());
    for (const QPoint& at : tries) {
        const QPoint kept = InsideArea(workArea, at, size);
        const QRect place(kept, size);
        if (!workArea.contains(place)) {
            continue;  // larger than the work area
        }
        const bool clear = std::none_of(taken.begin(), taken.end(),
                                        [&](const QRect& window) { return window.intersects(place); });
        if (clear) {
            return kept;
        }
    }
    return std::nullopt;
}

QPoint CentreOver(const QRect& workArea, const QRect& owner, const QSize& size) {
    const QPoint at(owner.left() + (owner.width() - size.width()) / 2,
                    owner.top() + (owner.height() - size.height()) / 2);
    return workArea.isEmpty() ? at : InsideArea(workArea, at, size);
}
