// Placing a window clear of the windows the user has open.
#include "ui/ClearPlacement.h"

#include <algorithm>

#include "ui/DockPlacement.h"

namespace {

QPoint InsideArea(const QRect& area, const QPoint& at, const QSize& size) {
    // Each axis is clamped on its own. Example: an area of 0..1920, x 1800 and width 300 gives
    // min(1800, 1620) = 1620, then max(0, 1620) = 1620.
    return QPoint(KeepInside(at.x(), size.width(), area.left(), area.left() + area.width()),
                  KeepInside(at.y(), size.height(), area.top(), area.top() + area.height()));
}

// Where the docked windows go beside a main window at `main`.
std::vector<QRect> FollowersBeside(const QRect& workArea, const QRect& main,
                                   const std::vector<DockedFollower>& followers, int gap) {
    std::vector<QRect> placed;
    for (const DockedFollower& follower : followers) {
        // Followers are placed with mayMoveMain false, so `main` stays fixed. `placed` lines up
        // with `followers` by index, which PlaceUnasked's loop relies on.
        const DockPlacement place =
            PlaceDocked(workArea, main, follower.frame.size(), gap, follower.topOffset, false);
        placed.emplace_back(place.docked, follower.frame.size());
    }
    return placed;
}

// Whether a window moved from `before` to `after` comes over one of `others` it was clear of.
bool ComesOver(const QRect& before, const QRect& after, const std::vector<QRect>& others) {
    return std::any_of(others.begin(), others.end(), [&](const QRect& other) {
        // Only new overlaps count; a window already over another may stay over it.
        return after.intersects(other) && !before.intersects(other);
    });
}

}  // namespace

std::optional<QPoint> PlaceClear(const QRect& workArea, const QRect& main, const QSize& size,
                                 const std::vector<QRect>& keepClear, int gap) {
    // The main window comes first, so its sides are tried before those of keepClear's windows.
    std::vector<QRect> taken{main};
    taken.insert(taken.end(), keepClear.begin(), keepClear.end());
    std::vector<QPoint> tries;
    for (const QRect& window : taken) {
        // Right of a window, then left of it, both level with its top. Example: a main window at x
        // 100, 800 wide, with gap 8, gives a right try at x 908.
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

std::optional<UnaskedPlacement> PlaceUnasked(const QRect& workArea, const QRect& main, const QSize& size,
                                             const std::vector<QRect>& keepClear,
                                             const std::vector<DockedFollower>& followers, int gap,
                                             bool mayMoveMain) {
    // Follower frames count as taken, so the clear place avoids the docked windows. `block` is the
    // bounding box of main and followers.
    std::vector<QRect> taken = keepClear;
    QRect block = main;
    for (const DockedFollower& follower : followers) {
        taken.push_back(follower.frame);
        block |= follower.frame;
    }
    // The first attempt leaves the main window where it is.
    if (const std::optional<QPoint> at = PlaceClear(workArea, main, size, taken, gap)) {
        return UnaskedPlacement{main.topLeft(), *at};
    }
    if (!mayMoveMain) {
        return std::nullopt;
    }
    // The main window moved over for the window as for a docked one: on its own first, then with
    // its docked windows as one block (a chat on its right leaves the room on its left).
    const DockPlacement alone = PlaceDocked(workArea, main, size, gap, 0, true);
    // The offset puts the new window level with the main window's top rather than the block's. The
    // main window then moves by the block's shift: a block moved from (50,100) to (0,100) moves
    // main by (-50,0).
    const DockPlacement together = PlaceDocked(workArea, block, size, gap, main.top() - block.top(), true);
    for (const QPoint& to : {alone.main, main.topLeft() + (together.main - block.topLeft())}) {
        // A candidate that leaves main in place was already tried by the first PlaceClear.
        if (to == main.topLeft()) {
            continue;
        }
        const QRect moved(to, main.size());
        const std::vector<QRect> placed = FollowersBeside(workArea, moved, followers, gap);
        bool comesOver = ComesOver(main, moved, keepClear);
        for (std::size_t i = 0; i < followers.size(); ++i) {
            comesOver = comesOver || ComesOver(followers[i].frame, placed[i], keepClear);
        }
        if (comesOver) {
            continue;
        }
        // The search runs again around the moved main window, with followers at their new places
        // instead of their old frames.
        std::vector<QRect> others = keepClear;
        others.insert(others.end(), placed.begin(), placed.end());
        if (const std::optional<QPoint> at = PlaceClear(workArea, moved, size, others, gap)) {
            return UnaskedPlacement{to, *at};
        }
    }
    return std::nullopt;
}

QPoint CentreOver(const QRect& workArea, const QRect& owner, const QSize& size) {
    // Integer halves. A window larger than the owner gets a negative offset: an owner 400 wide and
    // a size 600 wide gives left - 100.
    const QPoint at(owner.left() + (owner.width() - size.width()) / 2,
                    owner.top() + (owner.height() - size.height()) / 2);
    // An empty work area skips the clamping.
    return workArea.isEmpty() ? at : InsideArea(workArea, at, size);
}
