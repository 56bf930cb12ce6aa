// The receive graph over GStreamer.
#include "media/video/CVideoReceiver.h"

#include <gst/rtp/gstrtpbuffer.h>

#include "media/CVideoStream.h"
#include "media/video/VideoCaptureDevice.h"
#include "sdp/CodecMasks.h"

namespace {

// The two codec values taken as H.263; callers refuse any other value except e_video_mpeg4.
bool IsH263(int codec) {
    return codec == 2 || codec == 4;
}

// Conference packets of other streams share the port: only this stream's SSRC passes.
GstPadProbeReturn KeepOwnSsrc(GstPad*, GstPadProbeInfo* info, gpointer data) {
    // The wanted SSRC travels in the probe's user pointer, fixed when the probe is added, so a
    // later SetStreamId does not change a running filter.
    const auto wanted = static_cast<guint32>(GPOINTER_TO_UINT(data));
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    // A buffer that cannot be mapped as RTP is dropped rather than passed on.
    if (!buffer || !gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
        return GST_PAD_PROBE_DROP;
    }
    const guint32 ssrc = gst_rtp_buffer_get_ssrc(&rtp);
    // Only the header is read, so the buffer is unmapped before the decision.
    gst_rtp_buffer_unmap(&rtp);
    return ssrc == wanted ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

}  // namespace

CVideoReceiver::CVideoReceiver(CVideoStream* owner) : owner_(owner) {}

CVideoReceiver::~CVideoReceiver() {
    StopGraph();
}

long CVideoReceiver::CreateFilterGraph() {
    // A fresh graph has no source yet; source_ is set again only by a successful AddRTPSource or
    // AddConfSource.
    source_ = nullptr;
    return graph_.CreateReported("receive graph");
}

void CVideoReceiver::ReleaseGraph() {
    graph_.Release();
    source_ = nullptr;
}

GstElement* CVideoReceiver::MakeNetworkSource(const char* name, int codec, uint32_t address, uint16_t port,
                                              bool bySsrc) {
    const bool h263 = IsH263(codec);
    GstElement* socket = MakeElement("udpsrc");
    if (socket) {
        // RTP caps at the 90 kHz video clock, with encoding name and payload type picked by codec:
        // for an H.263 value, "H263" with e_pt_h263, otherwise "MP4V-ES" with e_pt_mp4v.
        GstCaps* caps =
            gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "clock-rate",
                                G_TYPE_INT, 90000, "encoding-name", G_TYPE_STRING, h263 ? "H263" : "MP4V-ES",
                                "payload", G_TYPE_INT, h263 ? e_pt_h263 : e_pt_mp4v, nullptr);
        // A port someone else holds is a failed start, not a silent share of its packets.
        g_object_set(socket, "address", VideoAddressText(address).c_str(), "port", static_cast<int>(port),
                     "caps", caps, "reuse", FALSE, nullptr);
        // The udpsrc holds its own reference to the caps after g_object_set, so this one is
        // dropped.
        gst_caps_unref(caps);
        if (bySsrc) {
            GstPad* out = gst_element_get_static_pad(socket, "src");
            // The probe sits on the socket's output, so packets of other SSRCs are dropped before
            // the jitter buffer sees them.
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, KeepOwnSsrc,
                              GUINT_TO_POINTER(static_cast<guint>(streamId_)), nullptr);
            gst_object_unref(out);
        }
    }
    GstElement* jitter = MakeElement("rtpjitterbuffer");
    if (jitter) {
        // The jitter buffer holds packets up to 50 ms to reorder them.
        g_object_set(jitter, "latency", 50, nullptr);
    }
    // Order matters: socket, then jitter buffer, then the depayloader matching the caps set above.
    return MakeChainBin(name, {socket, jitter, MakeElement(h263 ? "rtph263depay" : "rtpmp4vdepay")});
}

long CVideoReceiver::AddRTPSource() {
    const CMediaDes& local = owner_->localDes();
    // The first local format decides the codec; with no formats there is nothing to receive.
    if (local.videoFormats.empty()) {
        return kVideoNoInput;
    }
    const int codec = local.videoFormats.front().codec;
    // Only H.263 and MPEG-4 have a source; any other codec returns kVideoFail here, and StartGraph
    // reports it.
    if (!IsH263(codec) && codec != e_video_mpeg4) {
        return kVideoFail;
    }
    uint32_t address = 0;
    uint16_t port = 0;
    owner_->GetVideoAddress(address, port);
    // bySsrc is false: in RTP mode every packet on the port passes.
    GstElement* source = MakeNetworkSource("RTP Source", codec, address, port, false);
    if (!source) {
        // The box text names the source of the chosen codec.
        return Fail(kVideoFail, IsH263(codec)
                                    ? "CoCreateInstance(CLSID_RTPH263Source , NULL, CLSCTX_INPROC_SERVER, "
                                      "IID_IRTPSource, (void **)&m_pRTPSourceFilter)"
                                    : "CoCreateInstance(CLSID_RTPMPEG4Source , NULL, CLSCTX_INPROC_SERVER, "
                                      "IID_IRTPSource, (void **)&m_pRTPSourceFilter)");
    }
    if (!graph_.Add(source)) {
        return Fail(kVideoFail, "m_pFilterGraph->AddFilter(m_pSrcFilter, L\"RTP Source\")");
    }
    // source_ is kept only once the graph has taken the element.
    source_ = source;
    return 0;
}

long CVideoReceiver::AddConfSource() {
    const CMediaDes& local = owner_->localDes();
    if (local.videoFormats.empty()) {
        return kVideoNoInput;
    }
    // Conference mode receives MPEG-4 only.
    if (local.videoFormats.front().codec != e_video_mpeg4) {
        return kVideoFail;
    }
    GstElement* source =
        MakeNetworkSource("Conference Source", e_video_mpeg4, local.address, local.port, true);
    if (!source) {
        return Fail(kVideoFail,
                    "CoCreateInstance(CLSID_ConfSource , NULL, CLSCTX_INPROC_SERVER, IID_IConfSource, (void "
                    "**)&m_pConfSourceFilter)");
    }
    if (!graph_.Add(source)) {
        return Fail(kVideoFail, "m_pFilterGraph->AddFilter(m_pSrcFilter, L\"Conference Source\")");
    }
    source_ = source;
    return 0;
}

long CVideoReceiver::AddDecoder(GstPad* pin) {
    const CMediaDes& local = owner_->localDes();
    if (local.videoFormats.empty()) {
        return kVideoNoInput;
    }
    const int codec = local.videoFormats.front().codec;
    const bool h263 = IsH263(codec);
    if (!h263 && codec != e_video_mpeg4) {
        return kVideoFail;
    }
    // The decoder's name is also how StartGraph finds its output pad afterwards.
    GstElement* decoder =
        MakeElement(h263 ? "avdec_h263" : "avdec_mpeg4", h263 ? "H263 Decoder" : "MPEG4 Decoder");
    // AddAfter gets one box text for each step at which it can fail.
    return graph_.AddAfter(decoder, pin,
                           {h263 ? "CoCreateInstance(CLSID_H263Decoder , NULL, CLSCTX_INPROC_SERVER, "
                                   "IID_IBaseFilter, (void **)&m_pDecoderFilter)"
                                 : "CoCreateInstance(CLSID_MPEG4Decoder , NULL, CLSCTX_INPROC_SERVER, "
                                   "IID_IBaseFilter, (void **)&m_pDecoderFilter)",
                            h263 ? "m_pFilterGraph->AddFilter(m_pDecoderFilter, L\"H263 Decoder\")"
                                 : "m_pFilterGraph->AddFilter(m_pDecoderFilter, L\"MPEG4 Decoder\")",
                            "get_pin(m_pDecoderFilter, PINDIR_INPUT, 0, &pDecoderIn)",
                            "m_pGraphBuilder->Connect(pIn,pDecoderIn)"});
}

long CVideoReceiver::AddRender(GstPad* pin) {
    return graph_.AddPictureRendererAfter(pin);
}

long CVideoReceiver::AttachVideoWindow() {
    graph_.AttachWindow(renderWindow_);
    return 0;
}

long CVideoReceiver::StartGraph() {
    // A restart releases the running graph before a new one is built.
    if (running_) {
        StopGraph();
    }
    long hr = CreateFilterGraph();
    if (hr < 0) {
        return Fail(hr, "CreateFilterGraph()");
    }
    hr = conference_ ? AddConfSource() : AddRTPSource();
    if (hr < 0) {
        return Fail(hr, conference_ ? "AddConfSource()" : "AddRTPSource()");
    }
    // The source's first output pad feeds the decoder.
    PadRef sourceOut{GetPin(source_, GST_PAD_SRC, 0)};
    if (!sourceOut.pad) {
        return Fail(kVideoFail, "get_pin(m_pSrcFilter, PINDIR_OUTPUT, 0, &pSrcOut)");
    }
    hr = AddDecoder(sourceOut.pad);
    if (hr < 0) {
        return Fail(hr, "AddDecoder(pSrcOut)");
    }
    PadRef decoderOut{graph_.OutputOf(
        IsH263(owner_->localDes().videoFormats.front().codec) ? "H263 Decoder" : "MPEG4 Decoder")};
    if (!decoderOut.pad) {
        return Fail(kVideoFail, "get_pin(m_pDecoderFilter, PINDIR_OUTPUT, 0, &pSrcOut)");
    }
    hr = AddRender(decoderOut.pad);
    if (hr < 0) {
        return Fail(hr, "AddRender(pSrcOut)");
    }
    // Its result is ignored because AttachVideoWindow returns 0 in every case.
    AttachVideoWindow();
    hr = graph_.RunReported();
    if (hr < 0) {
        return hr;
    }
    // running_ is set only after a successful run, so after a failed start StopGraph does nothing.
    running_ = true;
    return 0;
}

long CVideoReceiver::StopGraph() {
    // A no-op when idle, which lets the destructor call it unconditionally.
    if (running_) {
        ReleaseGraph();
        running_ = false;
    }
    return 0;
}
