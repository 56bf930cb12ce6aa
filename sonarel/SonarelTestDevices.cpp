// The test backend's microphone and speaker. A test call's devices should cost next to nothing
// beside the engine they exercise. GStreamer's audiotestsrc computes every sample (and spends as
// much per packet as the G.711 encoder and decoder together); this microphone copies 20 ms out of
// one second of samples made when the tone is set (a whole number of hertz fits a second exactly,
// so the tone runs on without a seam). A fakesink with a probe goes through the sink base class's
// preroll, clipping and synchronisation bookkeeping for every buffer; this speaker only hands the
// samples on.
#include "sonarel/SonarelTestDevices.h"

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>

#include "sonarel/SonarelSinkPad.h"

namespace {

constexpr const char* kRawCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";
constexpr int kRate = 8000;
constexpr int kSamplesPerBuffer = 160;  // 20 ms
constexpr GstClockTime kBufferTime = GST_SECOND * kSamplesPerBuffer / kRate;

struct QuilloToneSrc {
    GstPushSrc parent;
    // Under the object lock: the tone asked for, and whether the table still has to follow it.
    gdouble frequency;
    gdouble volume;
    gboolean changed;
    // Streaming thread only.
    gint16* table;  // one second of the tone
    guint position;
    guint64 produced;  // buffers since the element started
    GstClockTime firstRunningTime;
};

struct QuilloToneSrcClass {
    GstPushSrcClass parent_class;
};

GType quillo_tone_src_get_type();
G_DEFINE_TYPE(QuilloToneSrc, quillo_tone_src, GST_TYPE_PUSH_SRC)

QuilloToneSrc* Tone(gpointer object) {
    return reinterpret_cast<QuilloToneSrc*>(object);
}

enum { kPropFrequency = 1, kPropVolume };

void FillTable(gint16* table, double frequency, double volume) {
    const double amplitude = 32767.0 * std::clamp(volume, 0.0, 1.0);
    for (int i = 0; i < kRate; ++i) {
        table[i] = static_cast<gint16>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / kRate)));
    }
}

gboolean ToneStart(GstBaseSrc* base) {
    QuilloToneSrc* self = Tone(base);
    self->table = g_new(gint16, kRate);
    GST_OBJECT_LOCK(self);
    self->changed = TRUE;
    GST_OBJECT_UNLOCK(self);
    self->position = 0;
    self->produced = 0;
    self->firstRunningTime = GST_CLOCK_TIME_NONE;
    return TRUE;
}

gboolean ToneStop(GstBaseSrc* base) {
    QuilloToneSrc* self = Tone(base);
    g_free(self->table);
    self->table = nullptr;
    return TRUE;
}

// The running time now: where a live source's first buffer belongs.
GstClockTime RunningTimeNow(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (clock == nullptr) {
        return 0;
    }
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    return now > base ? now - base : 0;
}

GstFlowReturn ToneCreate(GstPushSrc* push, GstBuffer** out) {
    QuilloToneSrc* self = Tone(push);
    GST_OBJECT_LOCK(self);
    const bool changed = self->changed;
    const double frequency = self->frequency;
    const double volume = self->volume;
    self->changed = FALSE;
    GST_OBJECT_UNLOCK(self);
    if (changed) {
        FillTable(self->table, frequency, volume);
    }
    if (self->firstRunningTime == GST_CLOCK_TIME_NONE) {
        self->firstRunningTime = RunningTimeNow(GST_ELEMENT(self));
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kSamplesPerBuffer * sizeof(gint16), nullptr);
    gst_buffer_fill(buffer, 0, self->table + self->position, kSamplesPerBuffer * sizeof(gint16));
    self->position = (self->position + kSamplesPerBuffer) % kRate;
    // Time stamps by count, so the base class paces the buffers on the pipeline's clock.
    GST_BUFFER_PTS(buffer) = self->firstRunningTime + self->produced * kBufferTime;
    GST_BUFFER_DURATION(buffer) = kBufferTime;
    GST_BUFFER_OFFSET(buffer) = self->produced * kSamplesPerBuffer;
    GST_BUFFER_OFFSET_END(buffer) = (self->produced + 1) * kSamplesPerBuffer;
    ++self->produced;
    *out = buffer;
    return GST_FLOW_OK;
}

// The base class waits on the clock for each buffer's time stamp: the pace of a live microphone.
void ToneGetTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_BUFFER_PTS(buffer);
    *end = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
}

void ToneSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloToneSrc* self = Tone(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFrequency) {
        self->frequency = g_value_get_double(value);
    } else if (id == kPropVolume) {
        self->volume = g_value_get_double(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    self->changed = TRUE;
    GST_OBJECT_UNLOCK(self);
}

void ToneGetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    QuilloToneSrc* self = Tone(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFrequency) {
        g_value_set_double(value, self->frequency);
    } else if (id == kPropVolume) {
        g_value_set_double(value, self->volume);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void ToneFinalize(GObject* object) {
    g_free(Tone(object)->table);
    G_OBJECT_CLASS(quillo_tone_src_parent_class)->finalize(object);
}

void quillo_tone_src_class_init(QuilloToneSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = ToneSetProperty;
    object->get_property = ToneGetProperty;
    object->finalize = ToneFinalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kPropFrequency,
        g_param_spec_double("freq", "Frequency", "Of the tone, in Hz", 0, kRate / 2.0, 440, flags));
    g_object_class_install_property(
        object, kPropVolume,
        g_param_spec_double("volume", "Volume", "Of the tone, 0 to 1", 0, 1, 0.5, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstCaps* caps = gst_caps_from_string(kRawCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element, "Test tone", "Source/Audio",
                                          "A live sine tone from a precomputed second", "Quillo");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = ToneStart;
    base->stop = ToneStop;
    base->get_times = ToneGetTimes;
    GST_PUSH_SRC_CLASS(klass)->create = ToneCreate;
}

void quillo_tone_src_init(QuilloToneSrc* self) {
    self->frequency = 440;
    self->volume = 0.5;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

// ---- speaker ----

struct QuilloPcmSink {
    GstElement parent;
    GstPad* sink;
    SonarelPcmHandler handler;  // set once, before the element runs
    void* user;
    GDestroyNotify release;
};

struct QuilloPcmSinkClass {
    GstElementClass parent_class;
};

GType quillo_pcm_sink_get_type();
G_DEFINE_TYPE(QuilloPcmSink, quillo_pcm_sink, GST_TYPE_ELEMENT)

QuilloPcmSink* Speaker(gpointer object) {
    return reinterpret_cast<QuilloPcmSink*>(object);
}

GstFlowReturn SpeakerChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    QuilloPcmSink* self = Speaker(parent);
    GstMapInfo map;
    if (self->handler != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        self->handler(reinterpret_cast<const int16_t*>(map.data), map.size / sizeof(int16_t), self->user);
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

void SpeakerFinalize(GObject* object) {
    QuilloPcmSink* self = Speaker(object);
    if (self->release != nullptr) {
        self->release(self->user);
    }
    G_OBJECT_CLASS(quillo_pcm_sink_parent_class)->finalize(object);
}

void quillo_pcm_sink_class_init(QuilloPcmSinkClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = SpeakerFinalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstCaps* caps = gst_caps_from_string(kRawCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element, "Test speaker", "Sink/Audio",
                                          "Hands each buffer's samples to a function", "Quillo");
}

void quillo_pcm_sink_init(QuilloPcmSink* self) {
    self->sink = AddEndSinkPad(GST_ELEMENT(self), SpeakerChain);
}

}  // namespace

void RegisterSonarelTestDevices() {
    static const gboolean registered =
        gst_element_register(nullptr, "quillotonesrc", GST_RANK_NONE, quillo_tone_src_get_type()) &&
        gst_element_register(nullptr, "quillopcmsink", GST_RANK_NONE, quillo_pcm_sink_get_type());
    (void)registered;
}

GstElement* MakeSonarelPcmSink(SonarelPcmHandler handler, void* user, GDestroyNotify release) {
    GstElement* element = gst_element_factory_make("quillopcmsink", nullptr);
    if (element == nullptr) {
        if (release != nullptr) {
            release(user);
        }
        return nullptr;
    }
    QuilloPcmSink* self = Speaker(element);
    self->handler = handler;
    self->user = user;
    self->release = release;
    return element;
}
