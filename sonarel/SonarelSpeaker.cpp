// The speaker: 8 kHz mono S16 to the sound server, written where the call's audio arrives.
//
// GStreamer's pulsesink runs the client library's threaded main loop beside the pipeline: every
// piece written wakes it to send the piece, every request and timing update from the server wakes
// it again, about 150 wake-ups a second in a call. This sink writes each piece on the receiving
// thread, which wakes for every packet anyway, and then turns the client library's plain main loop
// without waiting: the piece goes out and whatever the server sent since (its requests for more)
// is read, all in the same wake-up.
//
// Nothing here waits on a clock; the sound server plays at the device's pace:
// - The stream starts playing once "latency-ms" of audio is there (the server's prebuffer), and
//   when it runs dry (a gap in the packets, or a sender slower than the device) the server plays
//   silence and waits for that much audio again, so a gap costs no more than that latency later.
// - The server holds at most 80 ms beyond that: a piece for which it has no room (a sender faster
//   than the device, or a burst after a stall) is dropped, so the delay cannot grow.
// If the sound server goes away in a call, the audio is dropped and the call's receiving goes on.
#include "sonarel/SonarelSpeaker.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <pulse/pulseaudio.h>

#include <string>

#include "sonarel/PulseStreamLink.h"

namespace {

constexpr const char* kRawCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";
constexpr int kRate = 8000;
constexpr guint kBytesPerMs = kRate * 2 / 1000;
constexpr guint kHeadroomMs = 80;   // what the server may hold beyond the start latency
constexpr guint kRequestMs = 20;    // the server's pieces, and the device's latency it asks for
constexpr int kMaxDispatches = 64;  // one turn of the loop reads all the server sent, within reason

struct QuilloSpeakerSink {
    GstBaseSink parent;
    gchar* device;    // under the object lock
    guint latencyMs;  // under the object lock
    // Made by start(), used by the streaming thread, freed by stop().
    PulseStreamLink link;
};

struct QuilloSpeakerSinkClass {
    GstBaseSinkClass parent_class;
};

GType quillo_speaker_sink_get_type();
G_DEFINE_TYPE(QuilloSpeakerSink, quillo_speaker_sink, GST_TYPE_BASE_SINK)

QuilloSpeakerSink* Speaker(gpointer object) {
    return reinterpret_cast<QuilloSpeakerSink*>(object);
}

enum { kPropDevice = 1, kPropLatencyMs };

gboolean SpeakerStart(GstBaseSink* base) {
    QuilloSpeakerSink* self = Speaker(base);
    GST_OBJECT_LOCK(self);
    std::string device = self->device ? self->device : "";
    const guint latencyMs = self->latencyMs;
    GST_OBJECT_UNLOCK(self);
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = (latencyMs + kHeadroomMs) * kBytesPerMs;
    attr.prebuf = latencyMs * kBytesPerMs;
    attr.minreq = kRequestMs * kBytesPerMs;
    attr.fragsize = static_cast<uint32_t>(-1);
    // Early requests: the device runs at the request size, so the audio waits in this stream's
    // buffer (where the prebuffer and the drop above bound it) rather than in the device's.
    return OpenPulseStream(self->link, "Speaker", sampleFormat, [&](pa_stream* stream) {
        return pa_stream_connect_playback(stream, device.empty() ? nullptr : device.c_str(), &attr,
                                          PA_STREAM_EARLY_REQUESTS, nullptr, nullptr);
    });
}

gboolean SpeakerStop(GstBaseSink* base) {
    ReleasePulseStream(Speaker(base)->link);
    return TRUE;
}

// Sends what was written and reads what the server sent, without waiting.
bool Service(QuilloSpeakerSink* self) {
    for (int i = 0; i < kMaxDispatches; ++i) {
        const int dispatched = pa_mainloop_iterate(self->link.loop, 0, nullptr);
        if (dispatched < 0) {
            return false;
        }
        if (dispatched == 0) {
            break;
        }
    }
    return !PulseStreamFailed(self->link);
}

GstFlowReturn SpeakerRender(GstBaseSink* base, GstBuffer* buffer) {
    QuilloSpeakerSink* self = Speaker(base);
    if (self->link.stream == nullptr || PulseStreamFailed(self->link)) {
        return GST_FLOW_OK;  // no sound, but the call goes on
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return GST_FLOW_OK;
    }
    // The room the server last asked for: none means it already holds all it may.
    const size_t room = pa_stream_writable_size(self->link.stream);
    if (room != static_cast<size_t>(-1) && room >= map.size && map.size > 0) {
        if (pa_stream_write(self->link.stream, map.data, map.size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            MarkPulseStreamFailed(self->link);
        }
    }
    gst_buffer_unmap(buffer, &map);
    if (!Service(self)) {
        MarkPulseStreamFailed(self->link);
        GST_ELEMENT_WARNING(self, RESOURCE, WRITE, ("The sound server is gone"), (nullptr));
    }
    return GST_FLOW_OK;
}

void SpeakerSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloSpeakerSink* self = Speaker(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropDevice) {
        g_free(self->device);
        self->device = g_value_dup_string(value);
    } else if (id == kPropLatencyMs) {
        self->latencyMs = g_value_get_uint(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SpeakerGetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    QuilloSpeakerSink* self = Speaker(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropDevice) {
        g_value_set_string(value, self->device);
    } else if (id == kPropLatencyMs) {
        g_value_set_uint(value, self->latencyMs);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SpeakerFinalize(GObject* object) {
    QuilloSpeakerSink* self = Speaker(object);
    ReleasePulseStream(self->link);
    g_free(self->device);
    G_OBJECT_CLASS(quillo_speaker_sink_parent_class)->finalize(object);
}

void quillo_speaker_sink_class_init(QuilloSpeakerSinkClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SpeakerSetProperty;
    object->get_property = SpeakerGetProperty;
    object->finalize = SpeakerFinalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kPropDevice,
        g_param_spec_string("device", "Device", "The sink's name; empty for the default", "", flags));
    g_object_class_install_property(
        object, kPropLatencyMs,
        g_param_spec_uint("latency-ms", "Latency", "Audio gathered before playing starts, in ms", 20, 200, 40,
                          flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstCaps* caps = gst_caps_from_string(kRawCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element, "Speaker", "Sink/Audio",
                                          "PulseAudio playback on the streaming thread", "Quillo");
    GstBaseSinkClass* base = GST_BASE_SINK_CLASS(klass);
    base->start = SpeakerStart;
    base->stop = SpeakerStop;
    base->render = SpeakerRender;
}

void quillo_speaker_sink_init(QuilloSpeakerSink* self) {
    self->latencyMs = 40;
    // The server paces the audio; the sink neither waits on a clock nor prerolls.
    gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
    gst_base_sink_set_async_enabled(GST_BASE_SINK(self), FALSE);
    gst_base_sink_set_last_sample_enabled(GST_BASE_SINK(self), FALSE);
}

}  // namespace

void RegisterSonarelSpeaker() {
    gst_element_register(nullptr, "quillospeakersink", GST_RANK_NONE, quillo_speaker_sink_get_type());
}
