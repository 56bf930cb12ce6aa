// A video stream: SDP negotiation of video formats against its template. It has no capture, send
// or receive graph: starting it does nothing and returns -1.
#pragma once

#include <cstdint>

#include "media/CMediaStream.h"

class CVideoStream : public CMediaStream {
public:
    CVideoStream() : CMediaStream(e_stream_video) {}

    bool SetRemoteMediaDes(const CMediaDes& remote) override;
    std::optional<PinholeRequest> PrepareStart() override;
    int FinishStart() override;
    int StopTX() override;
    int StopRX() override;

    // The windows of the two graphs: the local picture (capture) and the peer's picture.
    void SetVideoWindows(uintptr_t captureWindow, uintptr_t renderWindow) {
        captureWindow_ = captureWindow;
        renderWindow_ = renderWindow;
    }
    uintptr_t renderWindow() const { return renderWindow_; }

private:
    void Fail(const CMediaDes& remote, const char* message);

    uintptr_t captureWindow_ = 0;
    uintptr_t renderWindow_ = 0;
};
