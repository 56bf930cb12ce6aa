// The receive graph of a video stream: RTP from the peer (or, in conference mode, the MPEG-4
// packets whose SSRC is this stream's id), decoded, to the peer's picture.
//
//   RTP Source | Conference Source -> H263 Decoder | MPEG4 Decoder -> Video Renderer
//
//   idle --StartGraph--> running --StopGraph--> idle
//
// Every step returns 0 or a negative code and reports a failure's box text once. Used under the
// media lock only; the packet filter of conference mode runs on the streaming thread and reads
// nothing but its own copy of the stream id.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/ReportingVideoGraph.h"

class CVideoStream;

class CVideoReceiver {
public:
    explicit CVideoReceiver(CVideoStream* owner);
    ~CVideoReceiver();
    CVideoReceiver(const CVideoReceiver&) = delete;
    CVideoReceiver& operator=(const CVideoReceiver&) = delete;

    void SetRenderWindow(uintptr_t window) { renderWindow_ = window; }
    uintptr_t RenderWindow() const { return renderWindow_; }
    void SetConferenceMode(bool on) { conference_ = on; }
    void SetStreamId(int id) { streamId_ = id; }
    void SetErrorReporter(VideoErrorReporter reporter) { graph_.SetErrorReporter(std::move(reporter)); }

    long StartGraph();
    long StopGraph();
    long CreateFilterGraph();
    long AddRTPSource();
    long AddConfSource();
    long AddDecoder(GstPad* pin);
    long AddRender(GstPad* pin);
    long AttachVideoWindow();
    void ReleaseGraph();

    bool running() const { return running_; }
    bool conferenceMode() const { return conference_; }
    int streamId() const { return streamId_; }
    std::vector<std::string> Links() const { return graph_.Links(); }
    GstElement* FindFilter(const char* name) const { return graph_.Find(name); }

private:
    long Fail(long hr, const char* call) { return graph_.Fail(hr, call); }
    // udpsrc on the address, RTP caps of the codec, jitter buffer and depayloader.
    GstElement* MakeNetworkSource(const char* name, int codec, uint32_t address, uint16_t port, bool bySsrc);

    CVideoStream* owner_;
    bool conference_ = false;
    int streamId_ = -1;
    bool running_ = false;
    uintptr_t renderWindow_ = 0;
    GstElement* source_ = nullptr;  // the graph's source filter while the graph exists (no reference)
    ReportingVideoGraph graph_;
};
