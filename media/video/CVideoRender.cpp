// The send graph over GStreamer.
#include "media/video/CVideoRender.h"

#include <arpa/inet.h>

#include "app/Log.h"
#include "media/CVideoStream.h"
#include "sdp/CodecMasks.h"

namespace {

// The two codec values taken as H.263, as in the receiver.
bool IsH263(int codec) {
    return codec == 2 || codec == 4;
}

}  // namespace

CVideoRender::CVideoRender(CVideoStream* owner) : owner_(owner) {}

CVideoRender::~CVideoRender() {
    // Each stop is guarded by its flag, and both release the same graph_.
    if (previewRunning_) {
        StopPreview();
    }
    if (graphRunning_) {
        StopGraph();
    }
}

long CVideoRender::CreateFilterGraph() {
    return graph_.CreateReported("send graph");
}

void CVideoRender::ReleaseGraph() {
    graph_.Release();
}

long CVideoRender::AddSource(GstPad** out0, GstPad** out1) {
    // With no capture device the failure is logged, not shown in a box.
    if (!capDevice_) {
        LogError("AddSource()", "m_pCapMoniker(NULL)!");
        return kVideoNoInput;
    }
    // A given out1 means the full send graph, which follows the local description; the preview
    // alone follows the template description.
    const CMediaDes& des = out1 ? owner_->localDes() : owner_->templateDes();
    if (des.videoFormats.empty()) {
        LogError("AddSource()", "pMediaDes->m_video.empty()");
        return kVideoNoInput;
    }
    const VideoCodecEntry& entry = des.videoFormats.front();
    // A device without createSource yields no source, and the step fails below.
    GstElement* source = capDevice_->createSource ? capDevice_->createSource() : nullptr;
    GstElement* format = MakeElement("capsfilter");
    int width = 0;
    int height = 0;
    // When PictureSizeOf does not recognise the size, the capsfilter gets no caps and passes the
    // device's own format.
    if (format && PictureSizeOf(entry.pictureSize, width, height)) {
        // The device's first format of that width at the wanted rate; otherwise it keeps its own.
        if (auto text = CaptureFormatFor(*capDevice_, width, FramesPerSecond(entry.frameRate))) {
            GstCaps* caps = gst_caps_from_string(text->c_str());
            g_object_set(format, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    }
    if (!source) {
        if (format) {
            // ref_sink then unref frees the floating capsfilter that no bin took.
            gst_object_unref(gst_object_ref_sink(format));
        }
        return Fail(kVideoFail, "m_pCapMoniker->BindToObject(0,0,IID_IBaseFilter, (void**)&m_pSrcFilter)");
    }
    // The source and its format filter go into one bin named "Video Capture".
    GstElement* capture = MakeChainBin("Video Capture", {source, format});
    if (!graph_.Add(capture)) {
        return Fail(kVideoFail, "m_pGraphBuilder->AddFilter(m_pSrcFilter, L\"Video Capture\")");
    }
    GstElement* tee = MakeElement("tee", "Smart Tee");
    if (tee) {
        // A conference start without a preview leaves the first output open.
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    }
    // The capture bin's first output feeds the tee.
    PadRef captureOut{GetPin(capture, GST_PAD_SRC, 0)};
    const long hr = graph_.AddAfter(
        tee, captureOut.pad,
        {"CoCreateInstance(CLSID_SmartTee , NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void "
         "**)&m_pSmartTee)",
         "m_pFilterGraph->AddFilter(m_pSmartTee, L\"Smart Tee\")",
         "get_pin(m_pSmartTee, PINDIR_INPUT, 0, &pTmpPin)", "m_pGraphBuilder->Connect(pSrcOut, pTmpPin)"});
    if (hr < 0) {
        return hr;
    }
    // The tee's two outputs exist from the start, as the pins of a fixed filter would.
    for (int i = 0; i < 2; ++i) {
        if (GstPad* pad = gst_element_request_pad_simple(tee, "src_%u")) {
            gst_object_unref(pad);
        }
    }
    *out0 = GetPin(tee, GST_PAD_SRC, 0);
    if (!*out0) {
        return Fail(kVideoFail, "get_pin(m_pSmartTee, PINDIR_OUTPUT, 0, pOutPin0)");
    }
    if (out1) {
        *out1 = GetPin(tee, GST_PAD_SRC, 1);
        if (!*out1) {
            return Fail(kVideoFail, "get_pin(m_pSmartTee, PINDIR_OUTPUT, 1, pOutPin1)");
        }
    }
    return 0;
}

long CVideoRender::AddRender(GstPad* pin) {
    return graph_.AddPictureRendererAfter(pin);
}

long CVideoRender::AddEncoder(GstPad* pin) {
    const CMediaDes& remote = owner_->remoteDes();
    if (remote.videoFormats.empty()) {
        return kVideoNoInput;
    }
    const VideoCodecEntry& entry = remote.videoFormats.front();
    // The size comes from the remote's first format, since the peer decodes it; 176 by 144 stays
    // when PictureSizeOf does not change the values.
    int width = 176;
    int height = 144;
    PictureSizeOf(entry.pictureSize, width, height);
    // For example the default 1024 kbps gives 1024000 bit/s.
    const int bitRate = bitRateKbps_ * 1000;
    const bool h263 = IsH263(entry.codec);
    // Any codec other than H.263 or MPEG-4 fails here without a box; StartGraph reports it.
    if (!h263 && entry.codec != e_video_mpeg4) {
        return kVideoFail;  // no encoder for that kind
    }
    const char* name = h263 ? "H263 Encoder" : "MPEG4 Encoder";
    GstElement* size = MakeElement("capsfilter");
    GstElement* codec = MakeElement(h263 ? "avenc_h263" : "avenc_mpeg4");
    if (size) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                            G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (codec) {
        // A picture that starts the stream every second: a receiver that starts late (or
        // loses a packet) shows the picture again within one.
        g_object_set(codec, "bitrate", bitRate, "gop-size", 15, nullptr);
    }
    GstElement* encoder = MakeChainBin(
        name, {MakeElement("queue"), MakeElement("videoconvert"), MakeElement("videoscale"), size, codec});
    return graph_.AddAfter(encoder, pin,
                           {h263 ? "CoCreateInstance(CLSID_H263Encoder , NULL, CLSCTX_INPROC_SERVER, "
                                   "IID_IBaseFilter, (void **)&m_pEncoderFilter)"
                                 : "CoCreateInstance(CLSID_MPEG4Encoder , NULL, CLSCTX_INPROC_SERVER, "
                                   "IID_IBaseFilter, (void **)&m_pEncoderFilter)",
                            h263 ? "m_pFilterGraph->AddFilter(m_pEncoderFilter, L\"H263 Encoder\")"
                                 : "m_pFilterGraph->AddFilter(m_pEncoderFilter, L\"MPEG4 Encoder\")",
                            "get_pin(m_pEncoderFilter, PINDIR_INPUT, 0, &pEncoderIn)",
                            "m_pGraphBuilder->Connect(pIn,pEncoderIn)"});
}

long CVideoRender::AddNetworkRender(GstPad* pin, bool conference) {
    const CMediaDes& local = owner_->localDes();
    const CMediaDes& remote = owner_->remoteDes();
    // Both descriptions are needed, although only the remote one picks the codec and the address.
    if (local.videoFormats.empty() || remote.videoFormats.empty()) {
        return kVideoNoInput;
    }
    const int codec = remote.videoFormats.front().codec;
    const bool h263 = IsH263(codec);
    // Conference mode sends MPEG-4 only, and RTP mode sends H.263 or MPEG-4; for example a
    // conference with an H.263 codec returns kVideoFail.
    if ((conference && codec != e_video_mpeg4) || (!h263 && codec != e_video_mpeg4)) {
        return kVideoFail;  // no renderer for that kind
    }
    uint32_t remoteAddress = remote.address;
    uint16_t remotePort = remote.port;
    // With sameAddress set, the peer's private endpoint replaces the public one.
    if (remote.sameAddress) {
        // Both sides behind one NAT: the peer's own (private) address, kept in host order.
        remoteAddress = htonl(remote.privateAddress);
        remotePort = remote.privatePort;
    }
    GstElement* payloader = MakeElement(h263 ? "rtph263pay" : "rtpmp4vpay");
    GstElement* socket = MakeElement("udpsink");
    if (payloader) {
        g_object_set(payloader, "pt", h263 ? e_pt_h263 : e_pt_mp4v, nullptr);
        if (!h263) {
            // Each picture leaves in its own packets: left alone, the payloader packs small
            // pictures together until a packet is full, and a still picture then arrives about
            // once a second. The configuration goes along every second for a late receiver.
            g_object_set(payloader, "config-interval", 1, "max-ptime", G_GINT64_CONSTANT(1000000), nullptr);
        }
        if (conference) {
            // Conference receivers pass only packets whose SSRC equals their stream id, so this
            // stream's id goes out as the SSRC.
            g_object_set(payloader, "ssrc", static_cast<guint>(owner_->id()), nullptr);
        }
    }
    if (socket) {
        // sync FALSE sends each packet as soon as it is encoded, and async FALSE keeps the sink
        // from holding up the change to playing.
        g_object_set(socket, "host", VideoAddressText(remoteAddress).c_str(), "port",
                     static_cast<int>(remotePort), "sync", FALSE, "async", FALSE, nullptr);
    }
    GstElement* render = MakeChainBin("RTP Renderer", {payloader, socket});
    return graph_.AddAfter(
        render, pin,
        {conference ? "CoCreateInstance(CLSID_ConfRender , NULL, CLSCTX_INPROC_SERVER, "
                      "IID_IConfRender, (void **)&m_pConfRenderFilter)"
         : h263     ? "CoCreateInstance(CLSID_RTPH263Render , NULL, CLSCTX_INPROC_SERVER, "
                      "IID_IRTPRender, (void **)&m_pRTPRenderFilter)"
                    : "CoCreateInstance(CLSID_RTPMPEG4Render , NULL, CLSCTX_INPROC_SERVER, "
                      "IID_IRTPRender, (void **)&m_pRTPRenderFilter)",
         "m_pFilterGraph->AddFilter(m_pRenderFilter, L\"RTP Renderer\")",
         "get_pin(m_pRenderFilter, PINDIR_INPUT, 0, &pRTPIn)", "m_pGraphBuilder->Connect(pIn,pRTPIn)"});
}

long CVideoRender::AddRTPRender(GstPad* pin) {
    return AddNetworkRender(pin, false);
}

long CVideoRender::AddConfRender(GstPad* pin) {
    return AddNetworkRender(pin, true);
}

long CVideoRender::AttachVideoWindow() {
    graph_.AttachWindow(renderWindow_);
    return 0;
}

long CVideoRender::StartGraph(bool withPreview) {
    // A running preview is carried into the full graph even when withPreview is false.
    const bool preview = previewRunning_ || withPreview;
    // The preview and the send graph share graph_, so the preview is released before the new graph
    // is built.
    if (previewRunning_) {
        StopPreview();
    }
    if (graphRunning_) {
        StopGraph();
    }
    long hr = CreateFilterGraph();
    if (hr < 0) {
        return Fail(hr, "CreateFilterGraph()");
    }
    PadRef out0;
    PadRef out1;
    // Both tee outputs are requested even when conference mode adds no local picture; the tee is
    // set to allow its first output to stay unlinked.
    hr = AddSource(&out0.pad, &out1.pad);
    if (hr < 0) {
        return Fail(hr, "AddSource(&pSrcOut0,&pSrcOut1)");
    }
    if (conference_) {
        // In conference mode the local picture is added only when a preview is wanted and a window
        // is set.
        if (preview && renderWindow_ != 0) {
            hr = AddRender(out0.pad);
            if (hr < 0) {
                return Fail(hr, "AddRender(pSrcOut0)");
            }
            AttachVideoWindow();
            previewRunning_ = true;
        }
    } else {
        // RTP mode always shows the local picture on output 0.
        hr = AddRender(out0.pad);
        if (hr < 0) {
            return Fail(hr, "AddRender(pSrcOut0)");
        }
    }
    hr = AddEncoder(out1.pad);
    if (hr < 0) {
        return Fail(hr, "AddEncoder(pSrcOut1)");
    }
    PadRef encoderOut{graph_.OutputOf(
        IsH263(owner_->remoteDes().videoFormats.front().codec) ? "H263 Encoder" : "MPEG4 Encoder")};
    if (!encoderOut.pad) {
        return Fail(kVideoFail, "get_pin(m_pEncoderFilter, PINDIR_OUTPUT, 0, &pSrcOut0)");
    }
    if (conference_) {
        hr = AddConfRender(encoderOut.pad);
        if (hr < 0) {
            return Fail(hr, "AddConfRender(pSrcOut0)");
        }
    } else {
        hr = AddRTPRender(encoderOut.pad);
        if (hr < 0) {
            return Fail(hr, "AddRTPRender(pSrcOut0)");
        }
        AttachVideoWindow();
        // In RTP mode the local picture belongs to the send graph, so no separate preview counts
        // as running.
        previewRunning_ = false;
    }
    hr = graph_.RunReported();
    if (hr < 0) {
        return hr;
    }
    graphRunning_ = true;
    return 0;
}

long CVideoRender::StartPreview() {
    // With no window there is nothing to show, and the call counts as success.
    if (renderWindow_ == 0) {
        return 0;
    }
    if (previewRunning_) {
        StopPreview();
    }
    long hr = CreateFilterGraph();
    if (hr < 0) {
        return Fail(hr, "CreateFilterGraph()");
    }
    PadRef out;
    // Without out1 the source follows the template description and the tee feeds only the local
    // picture.
    hr = AddSource(&out.pad, nullptr);
    if (hr < 0) {
        return Fail(hr, "AddSource(&pSrcOut,NULL)");
    }
    hr = AddRender(out.pad);
    if (hr < 0) {
        return Fail(hr, "AddRender(pSrcOut)");
    }
    AttachVideoWindow();
    hr = graph_.RunReported();
    if (hr < 0) {
        return hr;
    }
    previewRunning_ = true;
    return 0;
}

long CVideoRender::StopPreview() {
    if (previewRunning_) {
        ReleaseGraph();
        previewRunning_ = false;
    }
    return 0;
}

long CVideoRender::StopGraph() {
    // Stopping also clears the preview flag and conference mode, so the next StartGraph runs in
    // RTP mode unless SetConferenceMode is called again.
    if (graphRunning_) {
        ReleaseGraph();
        graphRunning_ = false;
        previewRunning_ = false;
        conference_ = false;
    }
    return 0;
}
