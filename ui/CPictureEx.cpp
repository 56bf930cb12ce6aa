// Loading, frame timer and painting of CPictureEx.
#include "ui/CPictureEx.h"

#include <QMouseEvent>

#include <QFile>
#include <QPainter>

#include "ui/ColorRef.h"
#include "ui/GifBlockReader.h"
#include "ui/ResourceModule.h"

CPictureEx::CPictureEx(QWidget* parent) : CStatic(parent) {
    setCursor(Qt::PointingHandCursor);
    frameTimer_.setSingleShot(true);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { NextFrame(); });
}

CPictureEx::~CPictureEx() {
    UnLoad();
}

BOOL CPictureEx::Load(const QByteArray& content) {
    UnLoad();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.constData());
    const auto gif = ReadGifStructure(bytes, static_cast<std::size_t>(content.size()));
    if (gif) {
        if (gif->graphicBlockCount == 0) {
            return FALSE;
        }
        if (gif->graphicBlockCount > 1) {
            for (const GifFrameBlock& block : gif->frames) {
                QImage image = QImage::fromData(block.gif.data(), static_cast<int>(block.gif.size()), "GIF");
                if (image.isNull()) {
                    continue;  // a frame that cannot be decoded is skipped
                }
                // The decoder gives the whole logical screen; keep the frame's own rectangle.
                QImage part = image.copy(block.left, block.top, block.width, block.height)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                frames_.push_back({part, QPoint(block.left, block.top), block.delay, block.disposal});
            }
            if (frames_.empty()) {
                return FALSE;
            }
            return PrepareDC(gif->screenWidth, gif->screenHeight) ? TRUE : FALSE;
        }
    }
    picture_ = QImage::fromData(content);
    if (picture_.isNull()) {
        return FALSE;
    }
    return PrepareDC(picture_.width(), picture_.height()) ? TRUE : FALSE;
}

BOOL CPictureEx::LoadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return FALSE;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return FALSE;
    }
    return Load(content);
}

BOOL CPictureEx::LoadGifResource(int id) {
    const QByteArray content = ProgramModule().LoadGif(id);
    return content.isEmpty() ? FALSE : Load(content);
}

bool CPictureEx::PrepareDC(int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        return false;
    }
    pictureWidth_ = width;
    pictureHeight_ = height;
    resize(width, height);
    bkColor_ = GetSysColor(COLOR_BTNFACE);
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(ColorRefToQColor(GetSysColor(COLOR_MENU)));
    Publish(canvas);
    prepared_ = true;
    return true;
}

BOOL CPictureEx::Draw() {
    if (!prepared_) {
        return FALSE;
    }
    if (frames_.size() > 1) {
        if (!isPlaying_) {
            StartPlaying();
        }
        return FALSE;
    }
    if (picture_.isNull()) {
        return FALSE;
    }
    QImage canvas = Shown();
    QPainter p(&canvas);
    p.drawImage(QRect(0, 0, pictureWidth_, pictureHeight_), picture_);
    p.end();
    Publish(canvas);
    update();
    return TRUE;
}

void CPictureEx::Stop() {
    frameTimer_.stop();
    isPlaying_ = false;
}

void CPictureEx::UnLoad() {
    Stop();
    frames_.clear();
    picture_ = QImage();
    shown_ = QImage();
    canvas_ = QImage();
    saved_ = QImage();
    pictureWidth_ = pictureHeight_ = 0;
    bkColor_ = 0xFFFFFF;
    currentFrame_ = 0;
    prepared_ = false;
}

void CPictureEx::ClearBackground() {
    if (!prepared_) {
        return;
    }
    bkColor_ = 0xFFFFFF;
    shown_.fill(Qt::white);
}

QImage CPictureEx::Shown() const {
    return shown_.copy();
}

std::vector<int> CPictureEx::FrameDelays() const {
    std::vector<int> out;
    for (const Frame& f : frames_) {
        out.push_back(f.delay);
    }
    return out;
}

std::vector<int> CPictureEx::FrameDisposals() const {
    std::vector<int> out;
    for (const Frame& f : frames_) {
        out.push_back(f.disposal);
    }
    return out;
}

void CPictureEx::Publish(const QImage& canvas) {
    shown_ = canvas.copy();
}

void CPictureEx::Dispose(QImage& canvas, const Frame& frame, QImage& saved) const {
    QPainter p(&canvas);
    const QRect area(frame.offset, frame.image.size());
    if (frame.disposal == 2) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, ColorRefToQColor(bkColor_));
    } else if (frame.disposal == 3 && !saved.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft(), saved);
        saved = QImage();
    }
}

void CPictureEx::StartPlaying() {
    canvas_ = Shown();
    saved_ = QImage();
    if (currentFrame_ >= frames_.size()) {
        currentFrame_ = 0;
    }
    Dispose(canvas_, frames_[currentFrame_], saved_);
    isPlaying_ = true;
    ShowFrame();
}

void CPictureEx::ShowFrame() {
    const Frame& frame = frames_[currentFrame_];
    if (frame.disposal == 3) {
        saved_ = canvas_.copy(QRect(frame.offset, frame.image.size()));
    }
    {
        QPainter p(&canvas_);
        p.drawImage(frame.offset, frame.image);
    }
    Publish(canvas_);
    update();
    frameTimer_.start(GifFrameDelayMs(frame.delay));
}

void CPictureEx::NextFrame() {
    if (!isPlaying_ || frames_.empty()) {
        return;
    }
    Dispose(canvas_, frames_[currentFrame_], saved_);
    ++currentFrame_;
    if (currentFrame_ >= frames_.size()) {
        currentFrame_ = 0;
        canvas_.fill(ColorRefToQColor(bkColor_));
    }
    ShowFrame();
}

void CPictureEx::mousePressEvent(QMouseEvent* event) {
    CStatic::mousePressEvent(event);
    if (CWnd* parent = GetParent(); parent && event->button() == Qt::LeftButton) {
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), HwndToLParam(GetSafeHwnd()));
    }
}

void CPictureEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!shown_.isNull()) {
        p.drawImage(QPoint(0, 0), shown_);
    }
}

QImage LoadPictureFromFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QImage::fromData(file.readAll());
}

BOOL DrawPicture(QPainter& dc, const QImage& picture, int left, int top, int right, int bottom) {
    if (picture.isNull()) {
        return FALSE;
    }
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        dc.drawImage(QPoint(0, 0), picture);
    } else {
        dc.drawImage(QRect(left, top, right - left, bottom - top), picture);
    }
    return TRUE;
}
