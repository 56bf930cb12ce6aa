// Loading, frame timer and painting of CPictureEx.
#include "ui/CPictureEx.h"

#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui/ColorRef.h"
#include "ui/GifBlockReader.h"
#include "ui/ResourceModule.h"
#include "ui/SeenOnScreen.h"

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
    UpdateOpacity();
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
    if (isPlaying_) {
        Publish(canvas_);
    }
    isPlaying_ = false;
    waiting_ = false;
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
    UpdateOpacity();
}

void CPictureEx::ClearBackground() {
    if (!prepared_) {
        return;
    }
    bkColor_ = 0xFFFFFF;
    shown_.fill(Qt::white);
}

QImage CPictureEx::Shown() const {
    return (isPlaying_ ? canvas_ : shown_).copy();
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
    const bool restore = frame.disposal == 3 && !saved.isNull();
    if (frame.disposal != 2 && !restore) {
        return;  // the frame stays in place
    }
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area(frame.offset, frame.image.size());
    if (restore) {
        p.drawImage(area.topLeft(), saved);
        saved = QImage();
    } else {
        p.fillRect(area, ColorRefToQColor(bkColor_));
    }
}

void CPictureEx::StartPlaying() {
    canvas_ = shown_.copy();
    saved_ = QImage();
    if (currentFrame_ >= frames_.size()) {
        currentFrame_ = 0;
    }
    Dispose(canvas_, frames_[currentFrame_], saved_);
    isPlaying_ = true;
    waiting_ = false;
    update();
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
    // While playing, the control paints the composition buffer itself (no copy per frame).
    update(QRect(frame.offset, frame.image.size()));
    frameTimer_.start(GifFrameDelayMs(frame.delay));
}

void CPictureEx::Resume() {
    if (!waiting_ || !isPlaying_ || frames_.empty()) {
        return;
    }
    waiting_ = false;
    frameTimer_.start(GifFrameDelayMs(frames_[currentFrame_].delay));
}

void CPictureEx::NextFrame() {
    if (!isPlaying_ || frames_.empty()) {
        return;
    }
    if (!IsSeenOnScreen(*this)) {
        // Nobody sees it: no timer until it is shown or painted again.
        waiting_ = true;
        return;
    }
    const Frame& done = frames_[currentFrame_];
    if (done.disposal == 2 || done.disposal == 3) {
        update(QRect(done.offset, done.image.size()));
    }
    Dispose(canvas_, done, saved_);
    ++currentFrame_;
    if (currentFrame_ >= frames_.size()) {
        currentFrame_ = 0;
        canvas_.fill(ColorRefToQColor(bkColor_));
        update();
    }
    ShowFrame();
}

void CPictureEx::mousePressEvent(QMouseEvent* event) {
    CStatic::mousePressEvent(event);
    if (CWnd* parent = GetParent(); parent && event->button() == Qt::LeftButton) {
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), HwndToLParam(GetSafeHwnd()));
    }
}

void CPictureEx::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QImage& current = isPlaying_ ? canvas_ : shown_;
    if (!current.isNull()) {
        p.drawImage(event->rect().topLeft(), current, event->rect());
    }
    Resume();
}

void CPictureEx::showEvent(QShowEvent* event) {
    CStatic::showEvent(event);
    Resume();
}

void CPictureEx::resizeEvent(QResizeEvent* event) {
    CStatic::resizeEvent(event);
    UpdateOpacity();
}

void CPictureEx::UpdateOpacity() {
    // Every canvas starts filled with an opaque colour, so a prepared picture is opaque where it
    // lies; the window beneath need not repaint for each frame.
    const bool covers = prepared_ && pictureWidth_ >= width() && pictureHeight_ >= height();
    setAttribute(Qt::WA_OpaquePaintEvent, covers);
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
