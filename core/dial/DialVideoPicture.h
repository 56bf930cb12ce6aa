// A picture of the video window as the window sees it: a handle the media side draws into, the
// newest frame, and a repaint on the UI thread when new frames came (at most one waiting at a
// time, so a fast camera never floods the UI thread).
//
// Threads: frames arrive on GStreamer's streaming threads, which only mark the picture and post
// through the core's mailbox; Latest and the repaint run on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "media/video/VideoFrame.h"

class VideoPicture;

class DialVideoPicture {
public:
    // post: hands work to the UI thread; repaint: runs there after new frames.
    DialVideoPicture(std::function<bool(std::function<void()>)> post, std::function<void()> repaint);
    // UI thread: no repaint runs after this.
    ~DialVideoPicture();
    DialVideoPicture(const DialVideoPicture&) = delete;
    DialVideoPicture& operator=(const DialVideoPicture&) = delete;

    // The handle the media side carries for this picture.
    uintptr_t Handle() const;
    std::optional<VideoFrame> Latest() const;
    // Frames presented so far.
    uint64_t FrameCount() const;

private:
    struct Repaint;
    std::shared_ptr<VideoPicture> picture_;
    std::shared_ptr<Repaint> repaint_;
};
