// The portrait chooser: the 44 portraits of the skin in a grid of five columns at a 60-pixel
// pitch, a preview of the chosen one, OK to take it and the close button to cancel.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <vector>

#include "ui/CBitmapDialog.h"
#include "ui/CPngButton.h"

class CIMModifyUserPortrait;

class CIMPortraitCWnd : public QWidget {
public:
    explicit CIMPortraitCWnd(CIMModifyUserPortrait& owner);

    struct Item {
        int imageId;
        QImage image;
        QRect rect;
    };
    const std::vector<Item>& Items() const { return items_; }
    int Chosen() const { return chosen_; }
    // A click at a point of the grid; between portraits nothing happens.
    void ClickAt(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CIMModifyUserPortrait& owner_;
    std::vector<Item> items_;
    int chosen_ = 0;
};

class CIMModifyUserPortrait : public CBitmapDialog {
public:
    explicit CIMModifyUserPortrait(int portraitNumber, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // Input: the current portrait (0 for none); output: the chosen one.
    int portraitNumber;
    // A portrait clicked in the grid becomes the choice.
    void Choose(int imageId);
    void ShowPreview(int imageId);
    CIMPortraitCWnd& Grid() { return grid_; }
    CPngButton& Preview() { return preview_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CIMPortraitCWnd grid_{*this};
    CPngButton preview_, close_;
};
