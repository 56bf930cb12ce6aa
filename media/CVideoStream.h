// A video stream: SDP negotiation of video formats against its template, and two GStreamer graphs
// that carry its pictures: the send graph (capture, local picture, encoder, RTP to the peer) and
// the receive graph (RTP from the peer, decoder, the peer's picture). Used under g_mediaLock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "media/CMediaStream.h"
#include "media/video/CVideoReceiver.h"
#include "media/video/CVideoRender.h"

class CVideoStream : public CMediaStream {
public:
    // The local video address and port (network byte order address), as GetVideoAddress gives it.
    using VideoAddressSource = std::function<void(uint32_t& addressNetworkOrder, uint16_t& port)>;

    CVideoStream();
    ~CVideoStream() override;

    bool SetRemoteMediaDes(const CMediaDes& remote) override;
    std::optional<PinholeRequest> PrepareStart() override;
    int FinishStart() override;
    int StartTX() override;
    int StartRX() override;
    int StopTX() override;
    int StopRX() override;
    void SetId(int id) override;

    // The windows of the two graphs: the local picture (capture) and the peer's picture.
    void SetVideoWindows(uintptr_t captureWindow, uintptr_t renderWindow);
    uintptr_t renderWindow() const { return renderWindow_; }
    // The local preview of the capture device (the send graph's picture only).
    int StartPreview();
    int StopPreview();

    // The capture device (the first usable one, from the media manager).
    void SetCaptureDevice(std::optional<VideoCaptureDevice> device);
    // What the preview shows before any negotiation: the stream's default format. Offers nothing:
    // the stream keeps having no template.
    void SetDefaultFormat(const VideoCodecEntry& format);
    void SetConferenceMode(bool on);
    void SetVideoAddressSource(VideoAddressSource source) { videoAddress_ = std::move(source); }
    void GetVideoAddress(uint32_t& addressNetworkOrder, uint16_t& port) const;
    // Where the graphs' error box texts go (the manager shows them once it let go of the lock).
    void SetErrorReporter(const VideoErrorReporter& reporter);

    CVideoRender& render() { return *render_; }
    CVideoReceiver& receiver() { return *receiver_; }

private:
    void Fail(const CMediaDes& remote, const char* message);

    uintptr_t captureWindow_ = 0;
    uintptr_t renderWindow_ = 0;
    VideoAddressSource videoAddress_;
    std::unique_ptr<CVideoRender> render_;
    std::unique_ptr<CVideoReceiver> receiver_;
};
