// The video window.
#include "mainwnd/dial/VideoDisplay.h"

#include <QImage>
#include <QPainter>

VideoPictureView::VideoPictureView(DialService& service, QWidget* parent)
    // The repaint runs on the UI thread; the picture drops it before the widget goes.
    : CStatic(parent), picture_(service.MakeVideoPicture([this] { update(); })) {
    // The paint below fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoPictureView::~VideoPictureView() = default;

void VideoPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black goes down first, so the areas beside a scaled frame and a window without a frame both
    // show black.
    painter.fillRect(rect(), Qt::black);
    const auto frame = picture_->Latest();
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        return;
    }
    // This QImage points at the frame's pixel buffer instead of copying it, so the local frame has
    // to stay alive until the draw; the stride is 4 bytes per pixel.
    const QImage image(frame->pixels.data(), frame->width, frame->height, frame->width * 4,
                       QImage::Format_RGBX8888);
    // The frame keeps its aspect ratio and is centred; for example, 640 x 480 in a 400 x 200
    // window becomes 267 x 200 at x offset 66.
    const QSize size = image.size().scaled(rect().size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

VideoDisplay::VideoDisplay(DialService& service, QWidget* parent)
    : CDialog(kTemplateId, parent),
      local_(new VideoPictureView(service, this)),
      remote_(new VideoPictureView(service, this)),
      preview_(new QPushButton(QStringLiteral("Video Preview"), this)) {
    setWindowTitle(QStringLiteral("Dialog"));
    resize(MapDialogRect(QRect(0, 0, 413, 213)).size());
    local_->SetDlgCtrlID(kLocalPictureId);
    local_->MoveWindow(MapDialogRect(QRect(7, 7, 194, 169)));
    remote_->SetDlgCtrlID(kRemotePictureId);
    remote_->MoveWindow(MapDialogRect(QRect(212, 7, 194, 170)));
    preview_->setGeometry(MapDialogRect(QRect(178, 186, 56, 16)));
}

BOOL VideoDisplay::OnInitDialog() {
    CDialog::OnInitDialog();
    // The handles are read once here, after the base dialog's initialisation.
    localWindow_ = local_->Handle();
    remoteWindow_ = remote_->Handle();
    return TRUE;
}
