// Loading, frame timer and painting of CPictureEx.
#include "ui/CPictureEx.h"

#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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
                // The decoder gives the whole logical screen; keep the frame's own rectangle, in
                // the format that draws fastest onto the opaque canvas.
                QImage part = FrameFormat(image.copy(block.left, block.top, block.width, block.height));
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
    QImage canvas(width, height, kCanvasFormat);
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

void CPictureEx::ComposeFrame() {
    const Frame& frame = frames_[currentFrame_];
    if (frame.disposal == 3) {
        saved_ = canvas_.copy(QRect(frame.offset, frame.image.size()));
    }
    QPainter p(&canvas_);
    p.drawImage(frame.offset, frame.image);
}

void CPictureEx::ShowFrame() {
    ComposeFrame();
    // While playing, the control paints the composition buffer itself (no copy per frame).
    const Frame& frame = frames_[currentFrame_];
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
    // What this step may change: the place of the frame that goes (when it is disposed of) and
    // of the one that comes, or everything when the animation starts over.
    const Frame& done = frames_[currentFrame_];
    QRect touched;
    if (done.disposal == 2 || done.disposal == 3) {
        touched = QRect(done.offset, done.image.size());
    }
    ++currentFrame_;
    const bool over = currentFrame_ >= frames_.size();
    if (over) {
        touched = canvas_.rect();
    } else {
        touched |= QRect(frames_[currentFrame_].offset, frames_[currentFrame_].image.size());
    }
    touched &= canvas_.rect();
    const QImage before = touched.isEmpty() ? QImage() : canvas_.copy(touched);
    Dispose(canvas_, done, saved_);
    if (over) {
        currentFrame_ = 0;
        canvas_.fill(ColorRefToQColor(bkColor_));
    }
    ComposeFrame();
    // Only the pixels that changed go to the screen, and at once: a frame is one paint of the
    // control, not an update request handled on a later pass of the event loop. A frame equal to
    // the one shown (an animation's first frame often repeats its last) paints nothing.
    const QRect changed = ChangedRect(before, canvas_, touched);
    if (!changed.isEmpty()) {
        repaint(changed);
    }
    frameTimer_.start(GifFrameDelayMs(frames_[currentFrame_].delay));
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

QImage CPictureEx::FrameFormat(const QImage& frame) {
    // Frames without transparent pixels are copied onto the canvas; the others blended.
    QImage argb = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return argb;
            }
        }
    }
    return argb.convertToFormat(kCanvasFormat);
}

QRect CPictureEx::ChangedRect(const QImage& before, const QImage& after, const QRect& area) {
    // `before` holds `area` of the canvas before the step; both are in the canvas format.
    int top = area.height(), bottom = -1, left = area.width(), right = -1;
    for (int y = 0; y < area.height(); ++y) {
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(area.top() + y)) + area.left();
        int first = 0;
        while (first < area.width() && was[first] == now[first]) {
            ++first;
        }
        if (first == area.width()) {
            continue;
        }
        int last = area.width() - 1;
        while (was[last] == now[last]) {
            --last;
        }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) {
        return {};
    }
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(area.topLeft());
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
