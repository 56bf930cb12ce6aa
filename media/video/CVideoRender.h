// The send graph of a video stream: capture, a tee to the local picture and to the encoder, and
// the encoded pictures over RTP to the peer (or, in conference mode, MPEG-4 with the stream id as
// SSRC). The preview graph is the capture and the local picture alone.
//
//   preview:     Video Capture -> Smart Tee -> Video Renderer
//   RTP mode:    Video Capture -> Smart Tee -> Video Renderer
//                                           -> H263 Encoder | MPEG4 Encoder -> RTP Renderer
//   conference:  the same, the local picture only when a preview is wanted
//
//   idle --StartPreview--> previewing --StartGraph--> running --StopGraph--> idle
//   previewing --StopPreview--> idle
//
// Every step returns 0 or a negative code; a failed step reports its box text once and leaves the
// partly built graph, which the next start releases. Used under the media lock only.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/video/ReportingVideoGraph.h"
#include "media/video/VideoCaptureDevice.h"

class CVideoStream;

class CVideoRender {
public:
    explicit CVideoRender(CVideoStream* owner);
    virtual ~CVideoRender();
    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

    void SetCaptureDevice(std::optional<VideoCaptureDevice> device) { capDevice_ = std::move(device); }
    bool HasCaptureDevice() const { return capDevice_.has_value(); }
    void SetRenderWindow(uintptr_t window) { renderWindow_ = window; }
    uintptr_t RenderWindow() const { return renderWindow_; }
    void SetConferenceMode(bool on) { conference_ = on; }
    void SetErrorReporter(VideoErrorReporter reporter) { graph_.SetErrorReporter(std::move(reporter)); }

    long StartGraph(bool withPreview);
    long StopGraph();
    // The capture and the local picture only (the dial panel's video test).
    long StartPreview();
    long StopPreview();

    long CreateFilterGraph();
    // The tee's output pins 0 and (when out1 is given) 1, each with a reference for the caller.
    long AddSource(GstPad** out0, GstPad** out1);
    long AddRender(GstPad* pin);
    long AddEncoder(GstPad* pin);
    long AddRTPRender(GstPad* pin);
    long AddConfRender(GstPad* pin);
    long AttachVideoWindow();
    void ReleaseGraph();

    bool previewing() const { return previewRunning_; }
    bool graphRunning() const { return graphRunning_; }
    bool conferenceMode() const { return conference_; }
    int bitRateKbps() const { return bitRateKbps_; }
    std::vector<std::string> Links() const { return graph_.Links(); }
    // A filter of the current graph by name (a new reference), or null; for inspection.
    GstElement* FindFilter(const char* name) const { return graph_.Find(name); }

private:
    long Fail(long hr, const char* call) { return graph_.Fail(hr, call); }
    // RTP or conference renderer: payloader to the peer's address.
    long AddNetworkRender(GstPad* pin, bool conference);

    CVideoStream* owner_;
    std::optional<VideoCaptureDevice> capDevice_;
    bool previewRunning_ = false;
    bool graphRunning_ = false;
    bool conference_ = false;
    int bitRateKbps_ = 1024;
    uintptr_t renderWindow_ = 0;
    ReportingVideoGraph graph_;
};
