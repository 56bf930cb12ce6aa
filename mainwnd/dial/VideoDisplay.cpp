// The video window.
#include "mainwnd/dial/VideoDisplay.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

VideoPictureView::VideoPictureView(QWidget* parent) : CStatic(parent), picture_(VideoPicture::Create()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Runs on a streaming thread: only a queued repaint crosses to the UI thread. The picture
    // clears this listener before the widget goes, so the widget pointer is never stale here.
    picture_->SetListener([this] {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    });
}

VideoPictureView::~VideoPictureView() {
    picture_->SetListener({});
}

void VideoPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const auto frame = picture_->Latest();
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        return;
    }
    const QImage image(frame->pixels.data(), frame->width, frame->height, frame->width * 4,
                       QImage::Format_RGBX8888);
    const QSize size = image.size().scaled(rect().size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

VideoDisplay::VideoDisplay(QWidget* parent)
    : CDialog(kTemplateId, parent),
      local_(new VideoPictureView(this)),
      remote_(new VideoPictureView(this)),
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
    localWindow_ = local_->Handle();
    remoteWindow_ = remote_->Handle();
    return TRUE;
}
