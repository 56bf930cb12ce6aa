// A static control showing a picture: animated GIFs played frame by frame on a timer of the UI
// thread, and any other picture (JPEG, PNG, BMP, a single-image GIF) shown still.
//
//   empty --Load ok--> prepared --Draw (animated)--> playing --Stop/UnLoad/destroy--> prepared
//
// Each frame is composed in a buffer of the control's own and shown until its delay has passed;
// no thread is involved. A playing animation advances only while it can be seen: hidden, in a
// hidden or minimised window, or in a window the window system does not show, it waits on its
// current frame without a timer and goes on when it is painted again.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <string>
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
    bool IsPlaying() const { return isPlaying_; }
    // The frame timer runs (false while a playing animation waits to be seen again).
    bool IsAdvancing() const { return frameTimer_.isActive(); }
    bool IsAnimated() const { return frames_.size() > 1; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    QSize PictureSize() const { return QSize(pictureWidth_, pictureHeight_); }
    COLORREF BkColor() const { return bkColor_; }
    // What the control shows now (a copy).
    QImage Shown() const;
    // Frame delays in hundredths of a second (-1: none) and disposals, in order.
    std::vector<int> FrameDelays() const;
    std::vector<int> FrameDisposals() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click tells the parent (WM_COMMAND with the control id), as a notifying static does.
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Frame {
        QImage image;
        QPoint offset;
        int delay;
        int disposal;
    };
    bool PrepareDC(int width, int height);
    void StartPlaying();
    void ShowFrame();
    // Draws the current frame onto the canvas (saving what it covers when it is to be restored).
    void ComposeFrame();
    void NextFrame();
    void Dispose(QImage& canvas, const Frame& frame, QImage& saved) const;
    void Publish(const QImage& canvas);
    // A waiting animation goes on from its current frame.
    void Resume();
    // The picture covers the control with opaque pixels: nothing beneath needs painting.
    void UpdateOpacity();
    // A decoded frame in the format it is drawn fastest from.
    static QImage FrameFormat(const QImage& frame);
    // The smallest rectangle of `area` where `after` differs from `before` (which holds `area`
    // alone), empty when nothing changed.
    static QRect ChangedRect(const QImage& before, const QImage& after, const QRect& area);

    // Every canvas is opaque: stored without alpha, it is copied row by row into the window's
    // backing store (32-bit, with or without alpha) instead of blended pixel by pixel.
    static constexpr QImage::Format kCanvasFormat = QImage::Format_RGB32;

    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    bool prepared_ = false;
    QImage picture_;             // the still picture
    std::vector<Frame> frames_;  // the frames of an animation
    unsigned currentFrame_ = 0;

    QImage shown_;   // what paintEvent draws
    QImage canvas_;  // the animation's composition buffer
    QImage saved_;   // what a "restore to previous" frame covered
    QTimer frameTimer_;
    bool isPlaying_ = false;
    bool waiting_ = false;  // playing, but stopped on a frame until it is seen again
};

// A picture from a file, or null when it cannot be read or decoded.
QImage LoadPictureFromFile(const std::string& path);
// Renders the picture into the rectangle; an all-zero rectangle means its natural size at
// (left, top). FALSE without a picture.
BOOL DrawPicture(QPainter& dc, const QImage& picture, int left, int top, int right, int bottom);
