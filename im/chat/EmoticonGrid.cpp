/*
 * Computes the picker's cell layout from its pixel size with a 25-pixel pitch, maps a cell to its
 * frame, face and hover rectangles, and maps a point back to a cell. FaceNumberFromPath reads a
 * face's number from its file name.
 */
#include "im/chat/EmoticonGrid.h"

#include <algorithm>
#include <charconv>

EmoticonGrid::EmoticonGrid(int width, int height) {
    // Columns from x = 2 while x - 2 < width - 25; rows from y = 2 while the previous row's
    // y + 23 < height - 25.
    for (int x = 2; x - 2 < width - kPitch; x += kPitch) {
        ++columns_;
    }
    for (int y = 2;; y += kPitch) {
        ++rows_;
        if (!(y + 23 < height - kPitch)) {
            break;
        }
    }
    // With no columns the grid has no cells, so Cells() is 0 and IndexAt returns -1 before
    // dividing by columns_.
    if (columns_ == 0) {
        rows_ = 0;
    }
}

int EmoticonGrid::PickerHeightFor(std::size_t faces) {
    const EmoticonGrid full(kPickerWidth, kPickerHeight);
    const std::size_t columns = static_cast<std::size_t>(full.Columns());
    // Zero faces still get one row: (0 + 14) / 15 is 0, clamped up to 1, which gives 26 pixels.
    const std::size_t rows = std::clamp<std::size_t>((faces + columns - 1) / columns, 1, full.Rows());
    // The frames share their borders: the last row's frame ends one pixel below its pitch.
    return static_cast<int>(rows) * kPitch + 1;
}

EmoticonGrid::Rect EmoticonGrid::Frame(int index) const {
    // Cells run row by row: with 15 columns, index 16 is column 1, row 1, with frame {25, 25, 51,
    // 51} and face area {27, 27, 48, 48}.
    const int x = 2 + (index % columns_) * kPitch;
    const int y = 2 + (index / columns_) * kPitch;
    return {x - 2, y - 2, x + 24, y + 24};
}

EmoticonGrid::Rect EmoticonGrid::FaceArea(int index) const {
    const Rect f = Frame(index);
    return {f.left + 2, f.top + 2, f.left + 2 + kFaceSize, f.top + 2 + kFaceSize};
}

int EmoticonGrid::IndexAt(int x, int y) const {
    if (x < 0 || y < 0 || columns_ == 0) {
        return -1;
    }
    const int column = x / kPitch;
    const int row = y / kPitch;
    if (column >= columns_ || row >= rows_) {
        return -1;
    }
    return column + row * columns_;
}

EmoticonGrid::Rect EmoticonGrid::HoverFrame(int index) const {
    const int column = index % columns_;
    const int row = index / columns_;
    // It covers the same 26 x 26 square as the cell's frame, so the red frame is drawn over the
    // grey one.
    return {column * kPitch, row * kPitch, column * kPitch + 26, row * kPitch + 26};
}

int FaceNumberFromPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    const std::size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
    int number = 0;
    const char* first = path.data() + start;
    const char* last = path.data() + end;
    // The number must fill the whole span. "faces/12.gif" gives 12, "-3.gif" gives -3, and
    // "12a.gif", an empty name or a value beyond int gives 0. Only '/' counts as a separator.
    const auto [ptr, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || ptr != last) {
        return 0;
    }
    return number;
}
