// A static control showing a picture: animated GIFs played on a frame thread of its own, and any
// other picture (JPEG, PNG, BMP, a single-image GIF) shown still.
//
//   empty --Load ok--> prepared --Draw (animated)--> playing --Stop/UnLoad/destroy--> prepared
//
// The frame thread composes each frame in its own buffer and hands the finished picture to the
// UI thread under a lock; it never touches the widget, only queues a repaint.
#pragma once

#include <QByteArray>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/CStatic.h"

class CPictureEx : public CStatic {
public:
    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    BOOL Load(const QByteArray& content);
    BOOL LoadFile(const std::string& path);
    // GIF resource `id` of the program.
    BOOL LoadGifResource(int id);
    // A still picture is drawn once (TRUE); an animation with several frames starts playing (FALSE).
    BOOL Draw();
    void Stop();
    void UnLoad();
    void ClearBackground();

    bool IsPrepared() const { return prepared_; }
    bool IsPlaying() const { return isPlaying_.load(); }
    bool IsAnimated() const { return frames_.size() > 1; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    QSize PictureSize() const { return QSize(pictureWidth_, pictureHeight_); }
    COLORREF BkColor() const { return bkColor_; }
    // What the control shows now (a copy taken under the lock).
    QImage Shown() const;
    // Frame delays in hundredths of a second (-1: none) and disposals, in order.
    std::vector<int> FrameDelays() const;
    std::vector<int> FrameDisposals() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame {
        QImage image;
        QPoint offset;
        int delay;
        int disposal;
    };
    bool PrepareDC(int width, int height);
    void Play();
    void Dispose(QImage& canvas, const Frame& frame, QImage& saved) const;
    void Publish(const QImage& canvas);

    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    bool prepared_ = false;
    QImage picture_;             // the still picture
    std::vector<Frame> frames_;  // the frames of an animation
    unsigned currentFrame_ = 0;  // owned by the frame thread while it runs

    mutable std::mutex shownLock_;
    QImage shown_;  // guarded by shownLock_

    std::thread thread_;
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::atomic<bool> exitFlag_{false};
    std::atomic<bool> isPlaying_{false};
};

// A picture from a file, or null when it cannot be read or decoded.
QImage LoadPictureFromFile(const std::string& path);
// Renders the picture into the rectangle; an all-zero rectangle means its natural size at
// (left, top). FALSE without a picture.
BOOL DrawPicture(QPainter& dc, const QImage& picture, int left, int top, int right, int bottom);
