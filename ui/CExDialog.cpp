// Frame painting, rounded corners and title-band dragging of CExDialog.
#include "ui/CExDialog.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/SharedResources.h"

// The eight resource ids are listed in the order of the Piece enum, kTopLeft through kBottomRight,
// so pieces_[kTop] is the second one loaded; every piece gets black text and white background
// colours.
CExDialog::CExDialog(UINT templateId, QWidget* parent) : CDialog(templateId, parent) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    static const int ids[8] = {217, 218, 219, 220, 248, 222, 251, 250};
    for (int i = 0; i < 8; ++i) {
        pieces_[static_cast<std::size_t>(i)].LoadBitmap(ProgramModule(), ids[i]);
        pieces_[static_cast<std::size_t>(i)].textColor = 0;
        pieces_[static_cast<std::size_t>(i)].bkColor = 0xFFFFFF;
    }
    titleFont_ = MakeFont(16, 400, "黑体");
}

// Starts from the whole client rectangle and XORs away three pixels at each top corner. For w =
// 100 it removes (0,0), (0,1) and (1,0) on the left, and (98,0), (99,0) and (99,1) on the right.
// The bottom corners stay square.
QRegion CExDialog::RoundedTopRegion(const QSize& size) {
    const int w = size.width();
    QRegion region(0, 0, w, size.height());
    region ^= QRegion(0, 0, 1, 2);
    region ^= QRegion(1, 0, 1, 1);
    region ^= QRegion(w - 2, 0, 2, 1);
    region ^= QRegion(w - 1, 1, 1, 1);
    return region;
}

BOOL CExDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The mask is set here once; resizeEvent only recomputes it for the new size while a mask is
    // in place.
    setMask(RoundedTopRegion(size()));
    return TRUE;
}

void CExDialog::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    // A dialog whose mask is empty (before OnInitDialog, or cleared) keeps its whole rectangle
    // after a resize instead of getting rounded corners back.
    if (!mask().isEmpty()) {
        setMask(RoundedTopRegion(size()));
    }
}

void CExDialog::showEvent(QShowEvent* event) {
    // The window system title takes the value of `title` at show time; a later change to `title`
    // only reaches the painted band.
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
    CDialog::showEvent(event);
}

void CExDialog::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const int W = width();
    const int H = height();
    auto& p = pieces_;
    // QRect from two points includes its bottom-right point, so the -1s make the white area end
    // just before the right and bottom pieces.
    dc.fillRect(QRect(QPoint(p[kLeft].Width(), p[kTopLeft].Height()),
                      QPoint(W - p[kRight].Width() - 1, H - p[kBottom].Height() - 1)),
                Qt::white);
    // Black is the transparent colour of every frame piece.
    constexpr COLORREF kBlack = 0;
    p[kTopLeft].DrawTransparent(dc, 0, 0, kBlack);
    p[kTopRight].DrawTransparent(dc, W - p[kTopRight].Width(), 0, kBlack);
    p[kTop].StretchTransparent(dc, p[kTopLeft].Width(), 0, W - p[kTopRight].Width() - p[kTopLeft].Width(),
                               p[kTop].Height(), kBlack);
    p[kLeft].StretchTransparent(dc, 0, p[kTop].Height(), p[kLeft].Width(),
                                H - p[kBottom].Height() - p[kTop].Height(), kBlack);
    p[kRight].StretchTransparent(dc, W - p[kRight].Width(), p[kTop].Height(), p[kRight].Width(),
                                 H - p[kBottom].Height() - p[kTop].Height(), kBlack);
    // The bottom band spans the full width first, so the two bottom corners painted next cover its
    // ends.
    p[kBottom].StretchTransparent(dc, 0, H - p[kBottom].Height(), W, p[kBottom].Height(), kBlack);
    p[kBottomLeft].DrawTransparent(dc, 0, H - p[kBottomLeft].Height(), kBlack);
    p[kBottomRight].DrawTransparent(dc, W - p[kBottomRight].Width(), H - p[kBottomRight].Height(), kBlack);
    dc.setFont(titleFont_);
    dc.setPen(Qt::white);
    // With W = 300 and 5-pixel sides, innerWidth is 290 and the title box is 274 wide from x = 8;
    // its 36-pixel height from y = -4 centres the text near y = 14.
    const int innerWidth = W - p[kRight].Width() - p[kLeft].Width();
    dc.drawText(QRect(8, -4, innerWidth - 16, 36), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                title);
}

void CExDialog::mousePressEvent(QMouseEvent* event) {
    CDialog::mousePressEvent(event);
    // Only a left press inside the height of the top piece starts a move; the base handler has
    // already run.
    if (event->button() == Qt::LeftButton && event->position().y() < pieces_[kTop].Height()) {
        if (mover_.Begin(*this, event->globalPosition().toPoint())) {
            event->accept();
        }
    }
}

void CExDialog::mouseMoveEvent(QMouseEvent* event) {
    // While the mover follows the drag, the move is consumed and the base handler is skipped.
    if (mover_.Follow(*this, *event)) {
        return;
    }
    CDialog::mouseMoveEvent(event);
}

void CExDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends a drag, whichever button it was.
    mover_.End();
    CDialog::mouseReleaseEvent(event);
}
