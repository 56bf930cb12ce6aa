// A picture window of the video engine: the latest decoded or captured frame, handed from a
// GStreamer streaming thread to whoever draws it (the video window's widgets). The media side
// carries it as a window handle (an integer), so the streams and the manager keep their window
// lists without knowing any toolkit.
//
// Threads: Present runs on a streaming thread and must never wait for the media lock; the
// listener it calls therefore takes no lock of ours beyond the picture's own and only posts work
// elsewhere (the widget posts a repaint to the UI thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/video/VideoFrame.h"

class VideoPicture {
public:
    // A new picture with a handle of its own (valid while the picture lives).
    static std::shared_ptr<VideoPicture> Create();
    // The picture behind a handle, or null when it is gone or the handle is 0.
    static std::shared_ptr<VideoPicture> FromHandle(uintptr_t handle);
    ~VideoPicture();
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(this); }

    // Any thread: keeps the frame as the latest one and tells the listener.
    void Present(VideoFrame frame);
    std::optional<VideoFrame> Latest() const;
    uint64_t FrameCount() const;
    // Called after each new frame, on the presenting thread, with the picture's lock held (so
    // that once SetListener({}) returns it is never called again). Must not block.
    void SetListener(std::function<void()> listener);

private:
    VideoPicture() = default;

    mutable std::mutex lock_;
    std::optional<VideoFrame> latest_;
    uint64_t count_ = 0;
    std::function<void()> listener_;
};
