// The face picker: a borderless pop-up with every face file of the faces folder in a grid of
// 15 columns and as many rows as the faces fill (at most 8), a red frame around the cell under the mouse, and
// a callback with the face the user clicks. It hides when it loses activation; the owner shows it again.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <map>
#include <string>

#include "im/chat/EmoticonGrid.h"

class CIMEmoticonDlg : public QDialog {
public:
    using Callback = std::function<void(const std::string& path, int faceNumber)>;

    explicit CIMEmoticonDlg(QWidget* parent = nullptr);

    void SetCallback(Callback callback) { callback_ = std::move(callback); }
    const std::map<int, std::string>& FaceTable() const { return faces_; }
    int HoveredIndex() const { return hovered_; }
    const EmoticonGrid& Grid() const { return grid_; }
    // The last hover frame drawn; empty before the first.
    QRect HoverFrame() const { return hoverFrame_; }

    // The mouse over a point, and a click there (what the mouse events do).
    void HoverAt(const QPoint& point);
    void ClickAt(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LoadFaces();
    void PaintGrid();

    EmoticonGrid grid_{EmoticonGrid::kPickerWidth, EmoticonGrid::kPickerHeight};
    std::map<int, std::string> faces_;
    QImage gridImage_;
    int hovered_ = -1;
    QRect hoverFrame_;
    Callback callback_;
};
