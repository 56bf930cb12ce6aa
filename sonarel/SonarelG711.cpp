// G.711 (mu-law and A-law) encoder and decoder elements: "quillog711enc" and "quillog711dec".
//
// GStreamer's own mulaw/alaw elements sit on the audio encoder and decoder base classes, whose
// bookkeeping per buffer (adapters, timestamp tracking, tags, meta) costs several times the
// conversion itself, and the RTP payloader and depayloader around them as much again. These
// convert one buffer into one buffer through lookup tables and pass the timestamps and flags on.
// The law follows the caps: the decoder reads it from its input (plain G.711, or whole RTP packets
// whose headers it skips), the encoder takes the first one its downstream peer accepts. Given an
// encoding name, the encoder makes the 20 ms RTP packets itself.
#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <array>
#include <cstdint>
#include <string>

#include "sonarel/SonarelCodecs.h"

namespace {

// The G.711 segment coding of a 16-bit sample as ITU-T G.191's reference code does it: negative
// samples by their ones' complement, so both signs share the same decision levels.
uint8_t LinearToUlaw(int16_t pcm) {
    int magnitude = ((pcm < 0 ? ~pcm : pcm) >> 2) + 33;  // 14 bits plus the bias
    if (magnitude > 0x1FFF) {
        magnitude = 0x1FFF;
    }
    int segment = 1;
    for (int rest = magnitude >> 6; rest != 0; rest >>= 1) {
        ++segment;
    }
    const int code = ((8 - segment) << 4) | (0xF - ((magnitude >> segment) & 0xF));
    return static_cast<uint8_t>(pcm >= 0 ? code | 0x80 : code);
}

uint8_t LinearToAlaw(int16_t pcm) {
    int magnitude = (pcm < 0 ? ~pcm : pcm) >> 4;  // 12 bits
    if (magnitude > 15) {
        int segment = 1;
        while (magnitude > 16 + 15) {
            magnitude >>= 1;
            ++segment;
        }
        magnitude = (magnitude - 16) + (segment << 4);
    }
    return static_cast<uint8_t>((pcm >= 0 ? magnitude | 0x80 : magnitude) ^ 0x55);
}

int16_t UlawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int t = ((code & 0xF) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return static_cast<int16_t>((code & 0x80) ? 0x84 - t : t - 0x84);
}

int16_t AlawToLinear(uint8_t code) {
    code ^= 0x55;
    int t = (code & 0xF) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0) {
        t += 8;
    } else {
        t = (t + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((code & 0x80) ? t : -t);
}

enum class Law { kUlaw, kAlaw };

// Encoding looks up the sample's top 14 bits (the finest either law resolves); decoding the code.
struct Tables {
    std::array<uint8_t, 1 << 14> ulawOf{}, alawOf{};
    std::array<int16_t, 256> fromUlaw{}, fromAlaw{};
    Tables() {
        for (int i = 0; i < (1 << 14); ++i) {
            const auto sample = static_cast<int16_t>(static_cast<uint16_t>(i << 2));
            ulawOf[i] = LinearToUlaw(sample);
            alawOf[i] = LinearToAlaw(sample);
        }
        for (int c = 0; c < 256; ++c) {
            fromUlaw[c] = UlawToLinear(static_cast<uint8_t>(c));
            fromAlaw[c] = AlawToLinear(static_cast<uint8_t>(c));
        }
    }
};

const Tables& G711() {
    static const Tables tables;
    return tables;
}

constexpr const char* kCompandedCaps =
    "audio/x-mulaw, rate=(int)8000, channels=(int)1; audio/x-alaw, rate=(int)8000, channels=(int)1";
// What the decoder also takes: RTP straight from the demultiplexer, so a call's receive path
// needs no depayloader.
constexpr const char* kRtpCaps =
    "application/x-rtp, media=(string)audio, clock-rate=(int)8000, encoding-name=(string){ PCMU, PCMA }";
constexpr const char* kLinearCaps =
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)8000, channels=(int)1";

GstCaps* CompandedCaps(Law law) {
    return gst_caps_new_simple(law == Law::kUlaw ? "audio/x-mulaw" : "audio/x-alaw", "rate", G_TYPE_INT, 8000,
                               "channels", G_TYPE_INT, 1, nullptr);
}

struct QuilloG711 {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
    Law law;  // set by the caps event, read by the chain function (both on the streaming thread)
    gboolean negotiated;
    gboolean rtp;  // decoder: the input is whole RTP packets, not payloads
    // Encoder making RTP itself (encoding name set): 20 ms packets of one stream.
    gchar* encodingName;  // under the object lock until the caps event copies it
    guint payloadType;
    guint packetSamples;  // per RTP packet (0: 160, 20 ms); set before the element plays
    GstAdapter* pending;  // raw audio not yet packed
    guint16 sequence;
    guint32 timestamp;
    guint32 ssrc;
    gboolean marker;
};

struct QuilloG711Class {
    GstElementClass parent_class;
};

GType quillo_g711_enc_get_type();
GType quillo_g711_dec_get_type();

G_DEFINE_TYPE(QuilloG711, quillo_g711_enc, GST_TYPE_ELEMENT)

// The decoder shares the instance layout; only its class differs.
using QuilloG711Dec = QuilloG711;
using QuilloG711DecClass = QuilloG711Class;
G_DEFINE_TYPE(QuilloG711Dec, quillo_g711_dec, GST_TYPE_ELEMENT)

QuilloG711* Self(GstObject* parent) {
    return reinterpret_cast<QuilloG711*>(parent);
}

// The payload of an RTP packet (RFC 3550: after the CSRCs and any header extension, before any
// padding), as [begin, end); false for a packet too short for what its header announces.
bool RtpPayload(const uint8_t* data, gsize size, gsize& begin, gsize& end) {
    if (size < 12 || (data[0] >> 6) != 2) {
        return false;
    }
    begin = 12 + 4 * static_cast<gsize>(data[0] & 0x0F);
    if ((data[0] & 0x10) != 0) {
        if (begin + 4 > size) {
            return false;
        }
        begin += 4 + 4 * ((static_cast<gsize>(data[begin + 2]) << 8) | data[begin + 3]);
    }
    end = size;
    if ((data[0] & 0x20) != 0) {
        const gsize padding = data[size - 1];
        end = padding <= size ? size - padding : 0;
    }
    return begin <= end;
}

// One buffer in, one converted buffer out, carrying the input's timestamps and flags.
template <typename In, typename Out, typename Convert>
GstFlowReturn ConvertAndPush(QuilloG711* self, GstBuffer* input, Convert convert) {
    if (!self->negotiated) {
        gst_buffer_unref(input);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstMapInfo in;
    if (!gst_buffer_map(input, &in, GST_MAP_READ)) {
        gst_buffer_unref(input);
        return GST_FLOW_ERROR;
    }
    gsize begin = 0;
    gsize end = in.size;
    if (self->rtp && !RtpPayload(in.data, in.size, begin, end)) {
        gst_buffer_unmap(input, &in);
        gst_buffer_unref(input);
        return GST_FLOW_OK;  // a broken packet is dropped; the next one plays
    }
    const gsize count = (end - begin) / sizeof(In);
    GstBuffer* output = gst_buffer_new_allocate(nullptr, count * sizeof(Out), nullptr);
    GstMapInfo out;
    if (output == nullptr || !gst_buffer_map(output, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(input, &in);
        gst_buffer_unref(input);
        if (output) {
            gst_buffer_unref(output);
        }
        return GST_FLOW_ERROR;
    }
    const auto* from = reinterpret_cast<const In*>(in.data + begin);
    auto* to = reinterpret_cast<Out*>(out.data);
    for (gsize i = 0; i < count; ++i) {
        to[i] = convert(from[i]);
    }
    gst_buffer_unmap(output, &out);
    gst_buffer_unmap(input, &in);
    gst_buffer_copy_into(output, input, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_METADATA), 0, -1);
    gst_buffer_unref(input);
    return gst_pad_push(self->src, output);
}

constexpr gsize kDefaultPacketSamples = 160;  // 20 ms at 8 kHz
constexpr gsize kRtpHeader = 12;

// RTP mode: the raw audio is packed into packets of the packet time asked for (20 ms unless
// set) whatever sizes the capture device hands over, each with the stream's next sequence
// number and timestamp.
GstFlowReturn EncRtpChain(QuilloG711* self, GstBuffer* input) {
    const gsize kPacketSamples = self->packetSamples != 0 ? self->packetSamples : kDefaultPacketSamples;
    if (GST_BUFFER_IS_DISCONT(input)) {
        self->marker = TRUE;  // a talk spurt starts again after a gap
    }
    gst_adapter_push(self->pending, input);
    const Tables& t = G711();
    const auto& table = self->law == Law::kUlaw ? t.ulawOf : t.alawOf;
    GstFlowReturn result = GST_FLOW_OK;
    while (result == GST_FLOW_OK && gst_adapter_available(self->pending) >= kPacketSamples * 2) {
        guint64 distance = 0;
        GstClockTime pts = gst_adapter_prev_pts(self->pending, &distance);
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            pts += gst_util_uint64_scale_int(distance / 2, GST_SECOND, 8000);
        }
        GstBuffer* packet = gst_buffer_new_allocate(nullptr, kRtpHeader + kPacketSamples, nullptr);
        GstMapInfo out;
        if (packet == nullptr || !gst_buffer_map(packet, &out, GST_MAP_WRITE)) {
            if (packet) {
                gst_buffer_unref(packet);
            }
            return GST_FLOW_ERROR;
        }
        uint8_t* h = out.data;
        h[0] = 0x80;
        h[1] = static_cast<uint8_t>((self->marker ? 0x80 : 0) | (self->payloadType & 0x7F));
        h[2] = static_cast<uint8_t>(self->sequence >> 8);
        h[3] = static_cast<uint8_t>(self->sequence);
        for (int i = 0; i < 4; ++i) {
            h[4 + i] = static_cast<uint8_t>(self->timestamp >> (24 - 8 * i));
            h[8 + i] = static_cast<uint8_t>(self->ssrc >> (24 - 8 * i));
        }
        const auto* samples =
            reinterpret_cast<const int16_t*>(gst_adapter_map(self->pending, kPacketSamples * 2));
        for (gsize i = 0; i < kPacketSamples; ++i) {
            h[kRtpHeader + i] = table[static_cast<uint16_t>(samples[i]) >> 2];
        }
        gst_adapter_unmap(self->pending);
        gst_adapter_flush(self->pending, kPacketSamples * 2);
        gst_buffer_unmap(packet, &out);
        GST_BUFFER_PTS(packet) = pts;
        GST_BUFFER_DURATION(packet) = gst_util_uint64_scale_int(kPacketSamples, GST_SECOND, 8000);
        self->marker = FALSE;
        ++self->sequence;
        self->timestamp += kPacketSamples;
        result = gst_pad_push(self->src, packet);
    }
    return result;
}

GstFlowReturn EncChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    QuilloG711* self = Self(parent);
    if (self->negotiated && self->pending != nullptr) {
        return EncRtpChain(self, buffer);
    }
    const Tables& t = G711();
    if (self->law == Law::kUlaw) {
        return ConvertAndPush<int16_t, uint8_t>(
            self, buffer, [&t](int16_t s) { return t.ulawOf[static_cast<uint16_t>(s) >> 2]; });
    }
    return ConvertAndPush<int16_t, uint8_t>(
        self, buffer, [&t](int16_t s) { return t.alawOf[static_cast<uint16_t>(s) >> 2]; });
}

GstFlowReturn DecChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    QuilloG711* self = Self(parent);
    const Tables& t = G711();
    if (self->law == Law::kUlaw) {
        return ConvertAndPush<uint8_t, int16_t>(self, buffer, [&t](uint8_t c) { return t.fromUlaw[c]; });
    }
    return ConvertAndPush<uint8_t, int16_t>(self, buffer, [&t](uint8_t c) { return t.fromAlaw[c]; });
}

// Raw caps in: the law is the first one the payloader downstream accepts.
gboolean EncSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    QuilloG711* self = Self(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP || GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        if (self->pending != nullptr) {
            gst_adapter_clear(self->pending);  // a last partial packet is dropped
        }
    }
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
        return gst_pad_event_default(pad, parent, event);
    }
    gst_event_unref(event);
    GST_OBJECT_LOCK(self);
    gchar* encoding = g_strdup(self->encodingName);
    const guint payloadType = self->payloadType;
    GST_OBJECT_UNLOCK(self);
    if (encoding != nullptr) {
        // RTP mode: the law is the encoding's; the stream gets its random identity now.
        self->law = g_strcmp0(encoding, "PCMA") == 0 ? Law::kAlaw : Law::kUlaw;
        if (self->pending == nullptr) {
            self->pending = gst_adapter_new();
            self->sequence = static_cast<guint16>(g_random_int());
            self->timestamp = g_random_int();
            self->ssrc = g_random_int();
            self->marker = TRUE;
        }
        GstCaps* caps =
            gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "clock-rate",
                                G_TYPE_INT, 8000, "encoding-name", G_TYPE_STRING, encoding, "payload",
                                G_TYPE_INT, static_cast<int>(payloadType), nullptr);
        g_free(encoding);
        self->negotiated = gst_pad_push_event(self->src, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        return self->negotiated;
    }
    GstCaps* offered = gst_caps_from_string(kCompandedCaps);
    GstCaps* accepted = gst_pad_peer_query_caps(self->src, offered);
    gst_caps_unref(offered);
    const bool any = accepted && !gst_caps_is_empty(accepted);
    if (any) {
        self->law = gst_structure_has_name(gst_caps_get_structure(accepted, 0), "audio/x-alaw") ? Law::kAlaw
                                                                                                : Law::kUlaw;
    }
    if (accepted) {
        gst_caps_unref(accepted);
    }
    if (!any) {
        return FALSE;
    }
    GstCaps* caps = CompandedCaps(self->law);
    self->negotiated = gst_pad_push_event(self->src, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    return self->negotiated;
}

// Companded caps or RTP in: the law is in their name or encoding name.
gboolean DecSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
        return gst_pad_event_default(pad, parent, event);
    }
    QuilloG711* self = Self(parent);
    GstCaps* in = nullptr;
    gst_event_parse_caps(event, &in);
    const GstStructure* format = gst_caps_get_structure(in, 0);
    const gchar* encoding = gst_structure_get_string(format, "encoding-name");
    self->rtp = gst_structure_has_name(format, "application/x-rtp");
    self->law = gst_structure_has_name(format, "audio/x-alaw") || g_strcmp0(encoding, "PCMA") == 0
                    ? Law::kAlaw
                    : Law::kUlaw;
    gst_event_unref(event);
    GstCaps* caps = gst_caps_from_string(kLinearCaps);
    self->negotiated = gst_pad_push_event(self->src, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    return self->negotiated;
}

void InitPads(QuilloG711* self, GstPadTemplate* sinkTemplate, GstPadTemplate* srcTemplate,
              GstPadChainFunction chain, GstPadEventFunction event) {
    self->law = Law::kUlaw;
    self->negotiated = FALSE;
    self->rtp = FALSE;
    self->encodingName = nullptr;
    self->payloadType = 0;
    self->pending = nullptr;
    self->sink = gst_pad_new_from_template(sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, chain);
    gst_pad_set_event_function(self->sink, event);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_template(srcTemplate, "src");
    gst_pad_use_fixed_caps(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

void AddTemplates(GstElementClass* element, const char* sinkCaps, const char* srcCaps) {
    GstCaps* sink = gst_caps_from_string(sinkCaps);
    GstCaps* src = gst_caps_from_string(srcCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    gst_caps_unref(sink);
    gst_caps_unref(src);
}

enum { kPropEncodingName = 1, kPropPayloadType, kPropPacketSamples };

void EncSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloG711* self = reinterpret_cast<QuilloG711*>(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropEncodingName) {
        g_free(self->encodingName);
        self->encodingName = g_value_dup_string(value);
    } else if (id == kPropPayloadType) {
        self->payloadType = g_value_get_uint(value);
    } else if (id == kPropPacketSamples) {
        self->packetSamples = g_value_get_uint(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void EncGetProperty(GObject* object, guint id, GValue*, GParamSpec* param) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
}

void EncFinalize(GObject* object) {
    QuilloG711* self = reinterpret_cast<QuilloG711*>(object);
    g_free(self->encodingName);
    if (self->pending != nullptr) {
        g_object_unref(self->pending);
    }
    G_OBJECT_CLASS(quillo_g711_enc_parent_class)->finalize(object);
}

void quillo_g711_enc_class_init(QuilloG711Class* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = EncSetProperty;
    object->get_property = EncGetProperty;
    object->finalize = EncFinalize;
    g_object_class_install_property(
        object, kPropEncodingName,
        g_param_spec_string("encoding-name", "Encoding name",
                            "PCMU or PCMA: make RTP packets of that encoding (unset: plain G.711)", nullptr,
                            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        object, kPropPayloadType,
        g_param_spec_uint("pt", "Payload type", "RTP payload type of the packets", 0, 127, 0,
                          static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        object, kPropPacketSamples,
        g_param_spec_uint("packet-samples", "Packet samples", "Samples per RTP packet (160: 20 ms)", 80, 480,
                          160, static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    AddTemplates(element, kLinearCaps, (std::string(kCompandedCaps) + "; " + kRtpCaps).c_str());
    gst_element_class_set_static_metadata(element, "G.711 encoder", "Codec/Encoder/Audio",
                                          "mu-law or A-law, one buffer at a time", "Quillo");
}

void quillo_g711_enc_init(QuilloG711* self) {
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    InitPads(self, gst_element_class_get_pad_template(klass, "sink"),
             gst_element_class_get_pad_template(klass, "src"), EncChain, EncSinkEvent);
}

void quillo_g711_dec_class_init(QuilloG711DecClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    AddTemplates(element, (std::string(kCompandedCaps) + "; " + kRtpCaps).c_str(), kLinearCaps);
    gst_element_class_set_static_metadata(element, "G.711 decoder", "Codec/Decoder/Audio",
                                          "mu-law or A-law, one buffer at a time", "Quillo");
}

void quillo_g711_dec_init(QuilloG711Dec* self) {
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    InitPads(self, gst_element_class_get_pad_template(klass, "sink"),
             gst_element_class_get_pad_template(klass, "src"), DecChain, DecSinkEvent);
}

}  // namespace

void RegisterSonarelG711() {
    static const gboolean registered =
        gst_element_register(nullptr, "quillog711enc", GST_RANK_NONE, quillo_g711_enc_get_type()) &&
        gst_element_register(nullptr, "quillog711dec", GST_RANK_NONE, quillo_g711_dec_get_type());
    (void)registered;
}
