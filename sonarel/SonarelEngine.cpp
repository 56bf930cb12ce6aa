// Sonarel: the voice-engine operations realised as GStreamer pipelines.
#include "sonarel/SonarelEngine.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/net/gstnetaddressmeta.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "sonarel/AudioDeviceList.h"
#include "sonarel/Rfc4733Events.h"
#include "sonarel/SonarelCodecs.h"
#include "sonarel/SonarelFilePlayer.h"
#include "sonarel/SonarelMicrophone.h"
#include "sonarel/SonarelReorderElement.h"
#include "sonarel/SonarelRtpSocket.h"
#include "sonarel/SonarelSpeaker.h"
#include "sonarel/SonarelTap.h"
#include "sonarel/SonarelTestDevices.h"

namespace {

constexpr const char* kRawCaps = "audio/x-raw,format=S16LE,rate=8000,channels=1";
constexpr gint64 kPacketTime = 20 * GST_MSECOND;
constexpr auto kDtmfDuration = std::chrono::milliseconds(200);
constexpr uint32_t kClockRate = 8000;
constexpr int kDtmfVolume = 10;  // -10 dBm0
// The microphone hands on, and a played file asks the sound server for room, in 40 ms pieces (two
// packets) instead of 20 and 10 ms ones: each piece wakes a thread, and a device runs no slower
// than the shortest piece any client asks of it.
constexpr gint64 kDeviceSegmentUs = 40000;
// The call's audio starts playing once this much has arrived: room for the packets' jitter, and
// with the device's own 20 ms about 60 ms from arrival to the ear.
constexpr guint kSpeakerLatencyMs = 40;

GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

// GStreamer's set-up and a call's pipelines leave their freed memory in the heaps of the threads
// that used it (the registry's file alone is read whole); hand it back to the system after them,
// so an idle program between calls is as small as before the first.
void ReturnFreedMemory() {
    malloc_trim(0);
}

void Discard(GstElement*& pipeline) {
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// Nobody polls these pipelines' buses; drop messages so they cannot pile up during a call.
GstBusSyncReply DropMessage(GstBus*, GstMessage*, gpointer) {
    return GST_BUS_DROP;
}

void MuteBus(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, DropMessage, nullptr, nullptr);
    gst_object_unref(bus);
}

using TapPtr = std::shared_ptr<SonarelTap>;

void DeleteTapRef(gpointer data) {
    delete static_cast<TapPtr*>(data);
}

// Keeps (test backend) the decoded audio that reaches the speaker.
void OnSpeakerSamples(const int16_t* samples, size_t count, void* data) {
    SonarelTap& tap = **static_cast<TapPtr*>(data);
    std::lock_guard<std::mutex> hold(tap.lock);
    if (tap.observe && tap.pcm.size() + count <= SonarelTap::kMaxPcm) {
        tap.pcm.insert(tap.pcm.end(), samples, samples + count);
    }
}

// Counts (test backend) the samples the file player has played.
GstFlowReturn OnFileSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) {
        return GST_FLOW_EOS;
    }
    if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
        SonarelTap& tap = **static_cast<TapPtr*>(data);
        std::lock_guard<std::mutex> hold(tap.lock);
        tap.fileSamples += gst_buffer_get_size(buffer) / 2;
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Copies the header and sender of each arriving RTP packet.
GstPadProbeReturn OnRtpArrived(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    SonarelTap& tap = **static_cast<TapPtr*>(data);
    SonarelRtpPacket packet;
    packet.at = std::chrono::steady_clock::now();
    packet.size = gst_buffer_get_size(buffer);
    packet.head.resize(std::min<size_t>(16, packet.size));
    gst_buffer_extract(buffer, 0, packet.head.data(), packet.head.size());
    if (GstNetAddressMeta* meta = gst_buffer_get_net_address_meta(buffer)) {
        if (G_IS_INET_SOCKET_ADDRESS(meta->addr)) {
            GInetSocketAddress* isa = G_INET_SOCKET_ADDRESS(meta->addr);
            gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(isa));
            in_addr addr{};
            if (inet_pton(AF_INET, text, &addr) == 1) {
                packet.fromIp = ntohl(addr.s_addr);
            }
            g_free(text);
            packet.fromPort = g_inet_socket_address_get_port(isa);
        }
    }
    std::lock_guard<std::mutex> hold(tap.lock);
    if (tap.observe && tap.rtp.size() < SonarelTap::kMaxRtp) {
        tap.rtp.push_back(std::move(packet));
    }
    return GST_PAD_PROBE_OK;
}

// Mixes a pending in-band DTMF tone into the raw audio on its way to the encoder.
// Installed while a tone is pending; it takes itself off once the tone is done.
GstPadProbeReturn OnRawAudio(GstPad*, GstPadProbeInfo* info, gpointer data) {
    SonarelTap& tap = **static_cast<TapPtr*>(data);
    std::lock_guard<std::mutex> hold(tap.lock);
    if (tap.inbandDigit < 0 || tap.inbandSamplesLeft <= 0) {
        tap.inbandProbe = false;
        return GST_PAD_PROBE_REMOVE;
    }
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        const size_t count = std::min<size_t>(map.size / 2, static_cast<size_t>(tap.inbandSamplesLeft));
        MixDtmfTone(tap.inbandDigit, reinterpret_cast<int16_t*>(map.data), count, tap.inbandPosition);
        tap.inbandPosition += count;
        tap.inbandSamplesLeft -= static_cast<int>(count);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// Gives a pending RFC 4733 event the slot of the outgoing audio packet (same SSRC and sequence).
// Installed while an event is pending; it takes itself off once the events are sent.
GstPadProbeReturn OnRtpLeaving(GstPad*, GstPadProbeInfo* info, gpointer data) {
    SonarelTap& tap = **static_cast<TapPtr*>(data);
    {
        std::lock_guard<std::mutex> hold(tap.lock);
        if (tap.events.Idle()) {
            tap.eventProbe = false;
            return GST_PAD_PROBE_REMOVE;
        }
    }
    GstBuffer* audio = GST_PAD_PROBE_INFO_BUFFER(info);
    uint8_t header[12];
    if (gst_buffer_extract(audio, 0, header, sizeof header) != sizeof header) {
        return GST_PAD_PROBE_OK;
    }
    uint32_t samples = kClockRate * static_cast<uint32_t>(kPacketTime / GST_MSECOND) / 1000;
    if (GST_BUFFER_DURATION_IS_VALID(audio)) {
        samples = static_cast<uint32_t>(
            gst_util_uint64_scale_round(GST_BUFFER_DURATION(audio), kClockRate, GST_SECOND));
    }
    std::vector<uint8_t> event;
    {
        std::lock_guard<std::mutex> hold(tap.lock);
        if (tap.events.Idle() ||
            !tap.events.TakeSlot(header, sizeof header, samples, tap.dtmfPayloadType, event)) {
            return GST_PAD_PROBE_OK;
        }
    }
    GstBuffer* packet = gst_buffer_new_memdup(event.data(), event.size());
    GST_BUFFER_PTS(packet) = GST_BUFFER_PTS(audio);
    GST_BUFFER_DTS(packet) = GST_BUFFER_DTS(audio);
    GST_BUFFER_DURATION(packet) = GST_BUFFER_DURATION(audio);
    gst_buffer_unref(audio);
    GST_PAD_PROBE_INFO_DATA(info) = packet;
    return GST_PAD_PROBE_OK;
}

// What the receive pipeline's callbacks need; lives as long as the pipeline.
struct ReceiveContext {
    TapPtr tap;
    std::vector<SonarelCodec> codecs;
    GstElement* pipeline = nullptr;
    GstElement* funnel = nullptr;
};

void DeleteReceiveContext(gpointer data) {
    delete static_cast<ReceiveContext*>(data);
}

std::string PayloadName(ReceiveContext& ctx, guint pt) {
    {
        std::lock_guard<std::mutex> hold(ctx.tap->lock);
        auto it = ctx.tap->payloadNames.find(static_cast<int>(pt));
        if (it != ctx.tap->payloadNames.end()) {
            return it->second;
        }
    }
    for (const auto& c : ctx.codecs) {
        if (c.usable && c.payloadType == static_cast<int>(pt) && pt < 96) {
            return c.encodingName;
        }
    }
    return {};
}

GstCaps* OnRequestPtMap(GstElement*, guint pt, gpointer data) {
    auto& ctx = *static_cast<ReceiveContext*>(data);
    const std::string name = PayloadName(ctx, pt);
    if (name.empty()) {
        return nullptr;  // unknown payload types are dropped
    }
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "clock-rate", G_TYPE_INT,
                               8000, "encoding-name", G_TYPE_STRING, name.c_str(), "payload", G_TYPE_INT,
                               static_cast<int>(pt), nullptr);
}

// A new payload type appeared: give it a depayloader and decoder into the speaker path.
void OnDemuxPad(GstElement*, GstPad* pad, gpointer data) {
    auto& ctx = *static_cast<ReceiveContext*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    std::string encoding;
    if (caps) {
        const gchar* name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name");
        encoding = name ? name : "";
        gst_caps_unref(caps);
    }
    const SonarelCodec* codec = FindSonarelCodec(ctx.codecs, encoding);
    if (codec == nullptr || codec->encodingName == "TELEPHONE-EVENT") {
        // Received DTMF events are not played; they only need somewhere to go.
        GstElement* sink = Make("fakesink");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(ctx.pipeline), sink);
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        gst_element_sync_state_with_parent(sink);
        return;
    }
    // Every decoder gives the speaker's format (8 kHz mono S16) itself, so nothing converts; the
    // G.711 decoder takes the RTP packets itself, so there is no depayloader in front of it.
    const bool depayloads = !codec->depayloader.empty();
    GstElement* depay = depayloads ? Make(codec->depayloader.c_str()) : nullptr;
    GstElement* decoder = Make(codec->decoder.c_str());
    if ((depayloads && !depay) || !decoder) {
        for (GstElement* e : {depay, decoder}) {
            if (e) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return;
    }
    gst_bin_add(GST_BIN(ctx.pipeline), decoder);
    if (depayloads) {
        gst_bin_add(GST_BIN(ctx.pipeline), depay);
        gst_element_link(depay, decoder);
    }
    GstPad* funnelPad = gst_element_request_pad_simple(ctx.funnel, "sink_%u");
    GstPad* decoderOut = gst_element_get_static_pad(decoder, "src");
    gst_pad_link(decoderOut, funnelPad);
    gst_object_unref(decoderOut);
    gst_object_unref(funnelPad);
    gst_element_sync_state_with_parent(decoder);
    if (depayloads) {
        gst_element_sync_state_with_parent(depay);
    }
    GstPad* first = gst_element_get_static_pad(depayloads ? depay : decoder, "sink");
    gst_pad_link(pad, first);
    gst_object_unref(first);
}

struct Channel {
    int id = -1;
    TapPtr tap = std::make_shared<SonarelTap>();
    int socket = -1;  // the call's bound UDP socket, for receiving and sending
    std::string localIp;
    int localPort = 0;
    std::string remoteIp;
    int remotePort = 0;
    std::optional<SonarelCodec> sendCodec;
    gint64 sendPacketTime = kPacketTime;  // what the peer asked to receive (SetSendCodec)
    GstElement* sendPipe = nullptr;
    GstElement* recvPipe = nullptr;
    GstElement* valve = nullptr;
    GstElement* toneSource = nullptr;
    GstPad* rawOut = nullptr;  // the sending pipeline's raw audio and RTP pads (DTMF probes)
    GstPad* rtpOut = nullptr;
    std::string recvDevice;  // the output device the receive pipeline was built with
    bool receiving = false;
    bool playout = false;
    double toneFrequency = 440.0;
    double toneVolume = 0.5;
};

}  // namespace

struct SonarelEngine::Impl {
    std::mutex lock;
    bool initialised = false;
    std::vector<SonarelCodec> codecs;
    std::map<int, std::unique_ptr<Channel>> channels;
    int nextChannel = 0;
    std::string inDevice;   // empty = default
    std::string outDevice;  // empty = default
    bool testBackend = false;
    bool observeRtp = true;
    int jitterMs = 60;
    std::map<int, std::unique_ptr<SonarelFilePlayer>> players;
    std::map<int, TapPtr> playerTaps;

    // GStreamer's set-up (the plug-in registry) takes most of a second on a first run, so it
    // happens on first use or when the program asks for it off the UI thread, never at
    // construction. A failed attempt is tried again on the next use.
    int InitLocked() {
        if (initialised) {
            return 0;
        }
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            g_clear_error(&error);
            return -1;
        }
        RegisterSonarelElements();
        RegisterSonarelReorder();
        RegisterSonarelRtpSocket();
        RegisterSonarelTestDevices();
        RegisterSonarelMicrophone();
        RegisterSonarelSpeaker();
        for (const char* needed : {"quillortpsrc", "quillortpsink", "quillomicsrc", "quillospeakersink",
                                   "quilloreorder", "rtpptdemux", "valve", "funnel"}) {
            GstElementFactory* f = gst_element_factory_find(needed);
            if (f == nullptr) {
                return -1;
            }
            gst_object_unref(f);
        }
        codecs = BuildSonarelCodecList();
        initialised = true;
        ReturnFreedMemory();
        return 0;
    }

    Channel* Find(int id) {
        auto it = channels.find(id);
        return it == channels.end() ? nullptr : it->second.get();
    }

    GstElement* MakeSource(Channel& ch) {
        if (testBackend) {
            GstElement* src = Make("quillotonesrc");
            g_object_set(src, "freq", ch.toneFrequency, "volume", ch.toneVolume, nullptr);
            ch.toneSource = src;
            return src;
        }
        // Without a sound server the microphone cannot open anyway: ask it before building.
        if (!SoundServerReachable()) {
            return nullptr;
        }
        GstElement* src = Make("quillomicsrc");
        if (src) {
            g_object_set(src, "device", inDevice.c_str(), "buffer-ms",
                         static_cast<guint>(kDeviceSegmentUs / 1000), nullptr);
        }
        return src;
    }

    GstElement* MakeSink(const TapPtr& tap, bool filePlay) {
        if (testBackend && !filePlay) {
            // The speaker path's format is fixed by the decoders; the test keeps what reaches it.
            return MakeSonarelPcmSink(OnSpeakerSamples, new TapPtr(tap), DeleteTapRef);
        }
        if (testBackend) {
            GstElement* sink = Make("appsink");
            GstCaps* caps = gst_caps_from_string(kRawCaps);
            g_object_set(sink, "caps", caps, "sync", TRUE, "async", TRUE, nullptr);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = OnFileSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new TapPtr(tap), DeleteTapRef);
            return sink;
        }
        if (!filePlay) {
            GstElement* sink = Make("quillospeakersink");
            if (sink) {
                g_object_set(sink, "device", outDevice.c_str(), "latency-ms", kSpeakerLatencyMs, nullptr);
            }
            return sink;
        }
        // Sinks keep their last buffer for snapshots by default: an allocation per packet nobody reads.
        GstElement* sink = Make("pulsesink");
        if (sink) {
            g_object_set(sink, "enable-last-sample", FALSE, "latency-time", kDeviceSegmentUs, nullptr);
        }
        if (sink && !outDevice.empty()) {
            g_object_set(sink, "device", outDevice.c_str(), nullptr);
        }
        return sink;
    }

    // A codec's depayloader and decoder plug-ins are loaded on the caller's thread as soon as the
    // channel names the codec (loading one from the receiving thread at the first packet stalls
    // it); only those a call uses are loaded, so a call maps no more libraries than it needs.
    static void LoadReceivePlugins(const SonarelCodec& codec) {
        for (const std::string* name : {&codec.depayloader, &codec.decoder}) {
            GstElementFactory* f = name->empty() ? nullptr : gst_element_factory_find(name->c_str());
            if (f) {
                if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(f))) {
                    gst_object_unref(loaded);
                }
                gst_object_unref(f);
            }
        }
    }

    void LoadReceivePlugins(const Channel& ch) {
        if (ch.sendCodec) {
            LoadReceivePlugins(*ch.sendCodec);
        }
        std::lock_guard<std::mutex> hold(ch.tap->lock);
        for (const auto& [pt, name] : ch.tap->payloadNames) {
            if (const SonarelCodec* c = FindSonarelCodec(codecs, name)) {
                LoadReceivePlugins(*c);
            }
        }
    }

    bool BuildReceive(Channel& ch) {
        LoadReceivePlugins(ch);
        GstElement* pipe = gst_pipeline_new(nullptr);
        GstElement* src = Make("quillortpsrc");
        GstElement* reorder = Make("quilloreorder");
        GstElement* demux = Make("rtpptdemux");
        GstElement* funnel = Make("funnel");
        GstElement* valve = Make("valve");
        GstElement* sink = MakeSink(ch.tap, false);
        if (!pipe || !src || !reorder || !demux || !funnel || !valve || !sink) {
            for (GstElement* e : {pipe, src, reorder, demux, funnel, valve, sink}) {
                if (e) {
                    gst_object_unref(gst_object_ref_sink(e));
                }
            }
            return false;
        }
        GstCaps* caps = gst_caps_from_string("application/x-rtp,media=audio,clock-rate=8000");
        g_object_set(src, "fd", ch.socket, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // The jitter delay in whole packets: how many later packets a missing one is waited for.
        g_object_set(reorder, "depth", static_cast<guint>(jitterMs / (kPacketTime / GST_MSECOND)), nullptr);
        g_object_set(valve, "drop", ch.playout ? FALSE : TRUE, nullptr);
        gst_bin_add_many(GST_BIN(pipe), src, reorder, demux, funnel, valve, sink, nullptr);
        if (!gst_element_link_many(src, reorder, demux, nullptr) ||
            !gst_element_link_many(funnel, valve, sink, nullptr)) {
            gst_object_unref(pipe);
            return false;
        }
        auto* ctx = new ReceiveContext{ch.tap, codecs, pipe, funnel};
        g_object_set_data_full(G_OBJECT(pipe), "quillo-receive", ctx, DeleteReceiveContext);
        g_signal_connect(demux, "request-pt-map", G_CALLBACK(OnRequestPtMap), ctx);
        g_signal_connect(demux, "pad-added", G_CALLBACK(OnDemuxPad), ctx);
        // The sender's address is only needed by the test's record of arrivals; making it is
        // an allocation per packet.
        const bool observe = testBackend && observeRtp;
        g_object_set(src, "retrieve-sender-address", observe ? TRUE : FALSE, nullptr);
        if (observe) {
            GstPad* out = gst_element_get_static_pad(src, "src");
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, OnRtpArrived, new TapPtr(ch.tap), DeleteTapRef);
            gst_object_unref(out);
        }
        MuteBus(pipe);
        if (gst_element_set_state(pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            Discard(pipe);
            return false;
        }
        ch.recvPipe = pipe;
        ch.valve = valve;
        ch.recvDevice = outDevice;
        return true;
    }

    bool BuildSend(Channel& ch) {
        if (ch.socket < 0 || !ch.sendCodec || ch.remoteIp.empty() || ch.remotePort <= 0) {
            return false;
        }
        const SonarelCodec& codec = *ch.sendCodec;
        GstElement* pipe = gst_pipeline_new(nullptr);
        GstElement* src = MakeSource(ch);
        // Every encoder takes only 8 kHz mono S16, so the capture device delivers that itself:
        // PulseAudio converts in its own server, where the audio is mixed anyway.
        // The G.711 encoder makes the 20 ms RTP packets itself, so there is no payloader behind it.
        const bool payloads = !codec.payloader.empty();
        GstElement* encoder = Make(codec.encoder.c_str());
        GstElement* payloader = payloads ? Make(codec.payloader.c_str()) : nullptr;
        GstElement* net = Make("quillortpsink");
        if (!pipe || !src || !encoder || (payloads && !payloader) || !net) {
            for (GstElement* e : {pipe, src, encoder, payloader, net}) {
                if (e) {
                    gst_object_unref(gst_object_ref_sink(e));
                }
            }
            ch.toneSource = nullptr;
            return false;
        }
        if (payloads) {
            g_object_set(payloader, "pt", static_cast<guint>(codec.payloadType), "min-ptime",
                         ch.sendPacketTime, "max-ptime", ch.sendPacketTime, "ptime-multiple", kPacketTime / 2,
                         nullptr);
        } else {
            g_object_set(encoder, "encoding-name", codec.encodingName.c_str(), "pt",
                         static_cast<guint>(codec.payloadType), "packet-samples",
                         static_cast<guint>(ch.sendPacketTime / GST_MSECOND * kClockRate / 1000), nullptr);
        }
        g_object_set(net, "fd", ch.socket, "host", ch.remoteIp.c_str(), "port", ch.remotePort, nullptr);
        gst_bin_add_many(GST_BIN(pipe), src, encoder, net, nullptr);
        GstElement* rtp = encoder;
        if (payloads) {
            gst_bin_add(GST_BIN(pipe), payloader);
            rtp = payloader;
        }
        if (!gst_element_link(src, encoder) || (payloads && !gst_element_link(encoder, payloader)) ||
            !gst_element_link(rtp, net)) {
            gst_object_unref(pipe);
            ch.toneSource = nullptr;
            return false;
        }
        MuteBus(pipe);
        if (gst_element_set_state(pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            Discard(pipe);
            ch.toneSource = nullptr;
            return false;
        }
        ch.sendPipe = pipe;
        ch.rawOut = gst_element_get_static_pad(src, "src");
        ch.rtpOut = gst_element_get_static_pad(rtp, "src");
        ArmDtmfProbes(ch);  // a digit may be waiting from before a codec change
        return true;
    }

    // The DTMF probes sit on the sending pipeline only while a digit is pending: a probe on every
    // outgoing packet costs as much as the sending element itself.
    void ArmDtmfProbes(Channel& ch) {
        if (ch.rawOut == nullptr || ch.rtpOut == nullptr) {
            return;
        }
        SonarelTap& tap = *ch.tap;
        std::lock_guard<std::mutex> hold(tap.lock);
        if (!tap.inbandProbe && tap.inbandDigit >= 0 && tap.inbandSamplesLeft > 0) {
            tap.inbandProbe = true;
            gst_pad_add_probe(ch.rawOut, GST_PAD_PROBE_TYPE_BUFFER, OnRawAudio, new TapPtr(ch.tap),
                              DeleteTapRef);
        }
        if (!tap.eventProbe && !tap.events.Idle()) {
            tap.eventProbe = true;
            gst_pad_add_probe(ch.rtpOut, GST_PAD_PROBE_TYPE_BUFFER, OnRtpLeaving, new TapPtr(ch.tap),
                              DeleteTapRef);
        }
    }

    void StopSendLocked(Channel& ch) {
        Discard(ch.sendPipe);
        // The pipeline has stopped: its probes went with it.
        for (GstPad** pad : {&ch.rawOut, &ch.rtpOut}) {
            if (*pad != nullptr) {
                gst_object_unref(*pad);
                *pad = nullptr;
            }
        }
        {
            std::lock_guard<std::mutex> hold(ch.tap->lock);
            ch.tap->inbandProbe = ch.tap->eventProbe = false;
        }
        ch.toneSource = nullptr;
    }

    void StopReceiveLocked(Channel& ch) {
        Discard(ch.recvPipe);
        ch.valve = nullptr;
        ch.receiving = false;
    }

    void CloseSocket(Channel& ch) {
        if (ch.socket >= 0) {
            ::close(ch.socket);
            ch.socket = -1;
        }
    }

    void DeleteLocked(int id) {
        auto it = channels.find(id);
        if (it == channels.end()) {
            return;
        }
        StopSendLocked(*it->second);
        StopReceiveLocked(*it->second);
        CloseSocket(*it->second);
        channels.erase(it);
        ReturnFreedMemory();
    }
};

SonarelEngine::SonarelEngine() : impl_(std::make_unique<Impl>()) {}

SonarelEngine::~SonarelEngine() {
    Terminate();
}

int SonarelEngine::Init() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->InitLocked();
}

int SonarelEngine::CreateChannel() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->InitLocked() != 0) {
        return -1;
    }
    auto ch = std::make_unique<Channel>();
    ch->id = impl_->nextChannel++;
    ch->tap->observe = impl_->testBackend;
    const int id = ch->id;
    impl_->channels.emplace(id, std::move(ch));
    return id;
}

int SonarelEngine::DeleteChannel(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!impl_->Find(channel)) {
        return -1;
    }
    impl_->DeleteLocked(channel);
    return 0;
}

int SonarelEngine::GetCodec(int index, GipsCodecInst& codec) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->InitLocked();
    if (index < 0 || index >= static_cast<int>(impl_->codecs.size())) {
        return -1;
    }
    const SonarelCodec& c = impl_->codecs[index];
    codec = GipsCodecInst{};
    codec.pltype = c.payloadType;
    codec.plname = c.name;
    codec.rate = c.name == "G729" ? 8000 : 64000;
    return 0;
}

int SonarelEngine::GetCodecCount() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->InitLocked();
    return static_cast<int>(impl_->codecs.size());
}

int SonarelEngine::SetSendCodec(int channel, const GipsCodecInst& codec) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    const SonarelCodec* known = FindSonarelCodec(impl_->codecs, codec.plname);
    if (!ch || !known || known->encoder.empty() || codec.pltype < 0 || codec.pltype > 127) {
        return -1;
    }
    SonarelCodec chosen = *known;
    chosen.payloadType = codec.pltype;
    impl_->LoadReceivePlugins(chosen);  // the peer most likely answers in the same codec
    const bool restart = ch->sendPipe != nullptr;
    if (restart) {
        impl_->StopSendLocked(*ch);
    }
    ch->sendCodec = chosen;
    // The packet time the codec record asks for (samples at 8 kHz): 20 or 30 ms, else 20.
    ch->sendPacketTime = codec.pacsize == 240 ? 30 * GST_MSECOND : kPacketTime;
    return restart && !impl_->BuildSend(*ch) ? -1 : 0;
}

int SonarelEngine::SetLocalReceiver(int channel, int port, int, const std::string& ip) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch || port <= 0 || port > 65535) {
        return -1;
    }
    if (ch->socket >= 0 && ch->localPort == port && ch->localIp == ip) {
        return 0;
    }
    if (ch->sendPipe || ch->recvPipe) {
        return -1;  // the running pipelines use the bound socket
    }
    impl_->CloseSocket(*ch);
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_port = htons(static_cast<uint16_t>(port));
    if (!ip.empty() && inet_pton(AF_INET, ip.c_str(), &bindTo.sin_addr) != 1) {
        return -1;
    }
    // A blocking socket: the receiving element waits in recvmsg() itself, without a poll.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        return -1;
    }
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) != 0) {
        ::close(socket);
        return -1;
    }
    ch->socket = socket;
    ch->localPort = port;
    ch->localIp = ip;
    return 0;
}

int SonarelEngine::SetSendPort(int channel, int port) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch || port <= 0 || port > 65535) {
        return -1;
    }
    ch->remotePort = port;
    return 0;
}

int SonarelEngine::SetSendAddress(int channel, const std::string& ip) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    in_addr parsed{};
    if (!ch || inet_pton(AF_INET, ip.c_str(), &parsed) != 1) {
        return -1;  // numeric IPv4 only: nothing is looked up
    }
    ch->remoteIp = ip;
    return 0;
}

int SonarelEngine::StartReceive(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch || ch->socket < 0) {
        return -1;
    }
    if (ch->recvPipe) {
        return 0;
    }
    if (!impl_->BuildReceive(*ch)) {
        return -1;
    }
    ch->receiving = true;
    return 0;
}

int SonarelEngine::StartPlayout(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return -1;
    }
    ch->playout = true;
    if (ch->recvPipe && ch->recvDevice != impl_->outDevice) {
        // A new speaker: rebuild the receive side on the same socket.
        impl_->StopReceiveLocked(*ch);
        if (!impl_->BuildReceive(*ch)) {
            return -1;
        }
        ch->receiving = true;
    }
    if (ch->valve) {
        g_object_set(ch->valve, "drop", FALSE, nullptr);
    }
    return 0;
}

int SonarelEngine::StartSend(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return -1;
    }
    if (ch->sendPipe) {
        return 0;
    }
    return impl_->BuildSend(*ch) ? 0 : -1;
}

int SonarelEngine::StopReceive(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return -1;
    }
    impl_->StopReceiveLocked(*ch);
    return 0;
}

int SonarelEngine::StopPlayout(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return -1;
    }
    ch->playout = false;
    if (ch->valve) {
        g_object_set(ch->valve, "drop", TRUE, nullptr);
    }
    return 0;
}

int SonarelEngine::StopSend(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return -1;
    }
    impl_->StopSendLocked(*ch);
    return 0;
}

int SonarelEngine::Terminate() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    for (auto& [id, player] : impl_->players) {
        player->Stop();
    }
    impl_->players.clear();
    impl_->playerTaps.clear();
    while (!impl_->channels.empty()) {
        impl_->DeleteLocked(impl_->channels.begin()->first);
    }
    return 0;
}

int SonarelEngine::SetDtmfPayloadType(int channel, int payloadType) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch || payloadType < 96 || payloadType > 127) {
        return -1;
    }
    std::lock_guard<std::mutex> tapHold(ch->tap->lock);
    ch->tap->dtmfPayloadType = payloadType;
    return 0;
}

int SonarelEngine::SendDtmf(int channel, int digit, bool outOfBand) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch || digit < 0 || digit > 15 || !ch->sendPipe) {
        return -1;
    }
    const uint32_t samples = kClockRate * static_cast<uint32_t>(kDtmfDuration.count()) / 1000;
    {
        std::lock_guard<std::mutex> tapHold(ch->tap->lock);
        if (!outOfBand) {
            ch->tap->inbandDigit = digit;
            ch->tap->inbandSamplesLeft = static_cast<int>(samples);
            ch->tap->inbandPosition = 0;
        } else if (!ch->tap->events.Queue(digit, samples, kDtmfVolume)) {
            // RFC 4733: the next outgoing packets carry the event instead of audio.
            return -1;
        }
    }
    impl_->ArmDtmfProbes(*ch);
    return 0;
}

int SonarelEngine::SetReceivePayloadType(int channel, const GipsCodecInst& codec) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    const SonarelCodec* known = FindSonarelCodec(impl_->codecs, codec.plname);
    if (!ch || !known || codec.pltype < 0 || codec.pltype > 127) {
        return -1;
    }
    impl_->LoadReceivePlugins(*known);
    std::lock_guard<std::mutex> tapHold(ch->tap->lock);
    ch->tap->payloadNames[codec.pltype] = known->encodingName;
    return 0;
}

int SonarelEngine::SetSoundDevices(int waveIn, int waveOut) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    int result = 0;
    auto resolve = [&result](int index, bool isInput) -> std::string {
        if (index < 0) {
            return {};
        }
        const auto devices = ListAudioDevices(isInput);
        if (index >= static_cast<int>(devices.size())) {
            result = -1;
            return {};
        }
        return devices[index].name;
    };
    if (impl_->testBackend) {
        return 0;
    }
    impl_->inDevice = resolve(waveIn, true);
    impl_->outDevice = resolve(waveOut, false);
    return result;
}

int SonarelEngine::PlayFile(int channel, const std::string& path, bool loop, int, float volume) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (path.empty() || impl_->InitLocked() != 0) {
        return -1;
    }
    auto& player = impl_->players[channel];
    if (!player) {
        player = std::make_unique<SonarelFilePlayer>();
    }
    auto& tap = impl_->playerTaps[channel];
    if (!tap) {
        tap = std::make_shared<SonarelTap>();
    }
    player->Stop();
    return player->Start(path, loop, volume, impl_->MakeSink(tap, true)) ? 0 : -1;
}

int SonarelEngine::StopFileOnChannel(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    auto it = impl_->players.find(channel);
    if (it == impl_->players.end()) {
        return -1;
    }
    it->second->Stop();
    return 0;
}

// Echo cancelling, noise suppression and gain control would change the audio that the tone
// tests measure; the media manager switches them off, and they stay off.
int SonarelEngine::SetEcStatus(bool enable) {
    return enable ? -1 : 0;
}
int SonarelEngine::SetNsStatus(bool enable) {
    return enable ? -1 : 0;
}
int SonarelEngine::SetAgcStatus(bool enable) {
    return enable ? -1 : 0;
}

int SonarelEngine::SetJitterDelay(int milliseconds) {
    if (milliseconds < 0 || milliseconds > 1000) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->jitterMs = milliseconds;
    return 0;
}

void SonarelEngine::UseTestBackend(bool on) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->testBackend = on;
}

void SonarelEngine::ObserveTestRtp(bool on) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->observeRtp = on;
}

void SonarelEngine::SetTestTone(int channel, double frequency, double volume) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return;
    }
    ch->toneFrequency = frequency;
    ch->toneVolume = volume;
    if (ch->toneSource) {
        g_object_set(ch->toneSource, "freq", frequency, "volume", volume, nullptr);
    }
}

std::vector<int16_t> SonarelEngine::TakeReceivedPcm(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return {};
    }
    std::lock_guard<std::mutex> tapHold(ch->tap->lock);
    return std::exchange(ch->tap->pcm, {});
}

std::vector<SonarelRtpPacket> SonarelEngine::TakeReceivedRtp(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    if (!ch) {
        return {};
    }
    std::lock_guard<std::mutex> tapHold(ch->tap->lock);
    return std::exchange(ch->tap->rtp, {});
}

uint64_t SonarelEngine::FilePlaySamples(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    auto it = impl_->playerTaps.find(channel);
    if (it == impl_->playerTaps.end()) {
        return 0;
    }
    std::lock_guard<std::mutex> tapHold(it->second->lock);
    return it->second->fileSamples;
}

bool SonarelEngine::IsSending(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Channel* ch = impl_->Find(channel);
    return ch && ch->sendPipe;
}

bool SonarelEngine::IsFilePlaying(int channel) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    auto it = impl_->players.find(channel);
    return it != impl_->players.end() && it->second->Playing();
}

GipsVoiceEngineLib& GetGipsVoiceEngineLib() {
    static SonarelEngine engine;
    return engine;
}
