// A dialog with the eight-piece frame: title band, white inner area, white title, rounded top
// corners, moved by dragging the title band.
#pragma once

#include <QFont>
#include <QString>
#include <array>

#include "ui/CDialog.h"
#include "ui/CQVBitmap.h"
#include "ui/WindowMover.h"

class CExDialog : public CDialog {
public:
    explicit CExDialog(UINT templateId, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    // Text painted in the title band; "Quillo" until the derived dialog sets its own.
    QString title = QStringLiteral("Quillo");
    int TitleBandHeight() const { return pieces_[1].Height(); }
    // The region of the rounded top corners for a client of the given size.
    static QRegion RoundedTopRegion(const QSize& size);
    // True while a mouse drag is moving the window.
    bool IsMovingWindow() const { return mover_.Moving(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The window system names the window as its title band does (task bar, window lists).
    void showEvent(QShowEvent* event) override;

private:
    enum Piece { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottom, kBottomLeft, kBottomRight };
    std::array<CQVBitmap, 8> pieces_;
    QFont titleFont_;
    WindowMover mover_;
};
