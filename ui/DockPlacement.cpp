// Placement of a docked window beside the main window.
#include "ui/DockPlacement.h"

#include <algorithm>

int KeepInside(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

DockPlacement PlaceDocked(const QRect& workArea, const QRect& mainFrame, const QSize& docked, int gap,
                          int topOffset, bool mayMoveMain) {
    DockPlacement place;
    place.main = mainFrame.topLeft();
    const int areaLeft = workArea.left();
    const int areaRight = workArea.left() + workArea.width();  // one past the last column
    const int areaBottom = workArea.top() + workArea.height();
    int mainLeft = mainFrame.left();
    int mainTop = mainFrame.top();
    const int mainWidth = mainFrame.width();

    const auto rightLeft = [&](int left) { return left + mainWidth + gap; };
    const auto leftLeft = [&](int left) { return left - gap - docked.width(); };
    const auto fitsRight = [&](int left) { return rightLeft(left) + docked.width() <= areaRight; };
    const auto fitsLeft = [&](int left) { return leftLeft(left) >= areaLeft; };

    int dockedLeft = 0;
    if (fitsRight(mainLeft)) {
        dockedLeft = rightLeft(mainLeft);
    } else if (fitsLeft(mainLeft)) {
        dockedLeft = leftLeft(mainLeft);
    } else if (mayMoveMain && mainWidth + gap + docked.width() <= workArea.width()) {
        // Move the main window over by the least amount: to the left so the docked window fits
        // on its right, or to the right so it fits on its left.
        const int toLeft = rightLeft(mainLeft) + docked.width() - areaRight;  // > 0
        const int toRight = areaLeft - leftLeft(mainLeft);                    // > 0
        if (toLeft <= toRight) {
            mainLeft -= toLeft;
            dockedLeft = rightLeft(mainLeft);
        } else {
            mainLeft += toRight;
            dockedLeft = leftLeft(mainLeft);
        }
    } else {
        // No room for both side by side: as close to the right side as the screen allows.
        dockedLeft = KeepInside(rightLeft(mainLeft), docked.width(), areaLeft, areaRight);
    }

    if (mayMoveMain) {
        // The main window itself stays inside the work area too (as far as it fits).
        const int keptTop = KeepInside(mainTop, mainFrame.height(), workArea.top(), areaBottom);
        if (keptTop != mainTop) {
            mainTop = keptTop;
        }
    }
    const int dockedTop = KeepInside(mainTop + topOffset, docked.height(), workArea.top(), areaBottom);
    place.main = QPoint(mainLeft, mainTop);
    place.docked = QPoint(dockedLeft, dockedTop);
    place.mainMoved = place.main != mainFrame.topLeft();
    return place;
}
