// The face picker's geometry: a grid of 25-pixel cells (26 x 26 frames sharing their borders)
// laid out for the picker's size, the face drawn 2 pixels inside each frame, the hovered cell
// under a point, and the face number a face file's name gives.
#pragma once

#include <cstddef>
#include <string>

class EmoticonGrid {
public:
    static constexpr int kPitch = 25;
    static constexpr int kFaceSize = 21;
    static constexpr int kPickerWidth = 376;
    static constexpr int kPickerHeight = 201;

    // The picker's height for a number of faces: the rows they fill (at least one, at most the
    // eight of the full height), so no row of empty cells hangs below the last face.
    static int PickerHeightFor(std::size_t faces);

    EmoticonGrid(int width, int height);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int Cells() const { return columns_ * rows_; }

    struct Rect {
        int left, top, right, bottom;
        bool operator==(const Rect&) const = default;
    };
    // The frame of a cell (row by row) and where its face is drawn.
    Rect Frame(int index) const;
    Rect FaceArea(int index) const;
    // The cell index under a point of the picker (column x / 25, row y / 25); -1 outside it.
    int IndexAt(int x, int y) const;
    // The hover frame drawn around a cell.
    Rect HoverFrame(int index) const;

private:
    int columns_ = 0;
    int rows_ = 0;
};

// The number a face file stands for: the text between the path's last slash and its last dot;
// 0 when that is not a number.
int FaceNumberFromPath(const std::string& path);
