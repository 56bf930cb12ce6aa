/*
 * Builds the face picker from the GIF files of the faces folder. LoadFaces gives each readable
 * file an index from 0 in display order, and the constructor sizes the pop-up to the rows those
 * faces fill. PaintGrid draws every frame and face once into a cached image. Mouse moves go
 * through HoverAt, which maps a point to a cell, and a left click goes through ClickAt, which
 * hands the face's path and number to the callback.
 */
#include "im/chat/CIMEmoticonDlg.h"

#include <QDir>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include "im/chat/CIMEditCtrl.h"

namespace {
const QColor kGridGrey(0x80, 0x80, 0x80);
const QColor kHoverRed(0xFF, 0x00, 0x00);

// EmoticonGrid rectangles end one past their last pixel, while a two-point QRect includes both
// corners, so 1 is taken off: Frame(0) {0, 0, 26, 26} becomes the square from (0, 0) to (25, 25).
QRect ToQRect(const EmoticonGrid::Rect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}
}  // namespace

CIMEmoticonDlg::CIMEmoticonDlg(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setMouseTracking(true);
    // Faces load first because the height depends on their count: 30 faces over 15 columns fill 2
    // rows, so the pop-up is 51 pixels high. grid_ is then rebuilt for that height so Cells() and
    // IndexAt cover only those rows, and PaintGrid, which sizes its image from size(), runs last.
    LoadFaces();
    const int height = EmoticonGrid::PickerHeightFor(faces_.size());
    setFixedSize(EmoticonGrid::kPickerWidth, height);
    grid_ = EmoticonGrid(EmoticonGrid::kPickerWidth, height);
    PaintGrid();
}

void CIMEmoticonDlg::LoadFaces() {
    // Numbered faces in number order; any other GIF after them in name order.
    QDir folder(QString::fromStdString(CIMEditCtrl::FacesFolder()));
    QStringList names = folder.entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    // Numbered names sort before the rest, and among themselves by number. Two unnumbered names
    // compare equal, so the stable sort keeps entryList's name order: "10.gif", "2.gif", "a.gif"
    // become 2, 10, a.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        bool aNumber = false, bNumber = false;
        const int an = a.section('.', 0, 0).toInt(&aNumber);
        const int bn = b.section('.', 0, 0).toInt(&bNumber);
        if (aNumber != bNumber) {
            return aNumber;
        }
        return aNumber && an < bn;
    });
    int index = 0;
    for (const QString& name : names) {
        const QString path = folder.absoluteFilePath(name);
        QFile file(path);
        // A file that cannot be opened takes no index, so the keys stay 0 to size() - 1 with no
        // gaps, which the bound in HoverAt relies on.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        faces_[index++] = path.toStdString();
    }
}

void CIMEmoticonDlg::PaintGrid() {
    gridImage_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    gridImage_.fill(Qt::white);
    QPainter p(&gridImage_);
    p.setPen(QPen(kGridGrey, 1));
    for (int i = 0; i < grid_.Cells(); ++i) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(ToQRect(grid_.Frame(i)));
        // Cells past the last face get only their grey frame.
        auto face = faces_.find(i);
        if (face == faces_.end()) {
            continue;
        }
        QImageReader reader(QString::fromStdString(face->second));
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            const EmoticonGrid::Rect area = grid_.FaceArea(i);
            p.drawImage(QRect(area.left, area.top, EmoticonGrid::kFaceSize, EmoticonGrid::kFaceSize),
                        picture);
        }
    }
}

void CIMEmoticonDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The cached grid is copied as it is; only the hover frame is drawn fresh on each paint.
    p.drawImage(0, 0, gridImage_);
    if (!hoverFrame_.isNull()) {
        p.setPen(QPen(kHoverRed, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(hoverFrame_);
    }
}

void CIMEmoticonDlg::HoverAt(const QPoint& point) {
    // hovered_ is stored even when no face is there, so a following ClickAt finds no entry and
    // calls no callback.
    hovered_ = grid_.IndexAt(point.x(), point.y());
    // Beyond the last face the previous frame stays where it was.
    if (hovered_ < 0 || hovered_ >= static_cast<int>(faces_.size())) {
        return;
    }
    hoverFrame_ = ToQRect(grid_.HoverFrame(hovered_));
    update();
}

void CIMEmoticonDlg::ClickAt(const QPoint& point) {
    // Hovering first lets a click that had no mouse move before it still act on the cell under it;
    // FaceNumberFromPath gives 0 for a name such as "a.gif".
    HoverAt(point);
    auto face = faces_.find(hovered_);
    if (face == faces_.end() || !callback_) {
        return;
    }
    callback_(face->second, FaceNumberFromPath(face->second));
}

void CIMEmoticonDlg::mouseMoveEvent(QMouseEvent* event) {
    HoverAt(event->position().toPoint());
}

void CIMEmoticonDlg::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        hide();  // a click outside the pop-up closes it
        return;
    }
    if (event->button() == Qt::LeftButton) {
        ClickAt(event->position().toPoint());
    }
}

void CIMEmoticonDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        hide();
    }
    // The base handler still runs after hiding, so QDialog sees every change event.
    QDialog::changeEvent(event);
}
