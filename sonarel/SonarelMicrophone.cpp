// The microphone: 8 kHz mono S16 from the sound server, read where it is sent on.
//
// GStreamer's pulsesrc keeps two threads of its own beside the pipeline's: the client library's
// threaded main loop, which receives each piece of audio the server pushes, and a ring-buffer
// thread that the main loop signals for every piece. This source runs the client library's plain
// main loop on the streaming thread itself. The server sends a recording as soon as it has any, in
// pieces as long as the device's period, which the lowest latency any client on it asks for sets
// (a few ms beside other phones), whatever this stream asks. Waking for every piece cost four to
// six wake-ups a packet, so the thread sleeps on the pipeline clock until a packet's worth is due,
// then takes what the socket holds without blocking, and waits on the socket only when still
// short (the device is late or slower than the clock), which sets the schedule anew. unlock()
// interrupts either wait; start() and stop() run while the streaming thread does not, as
// GstBaseSrc orders them.
#include "sonarel/SonarelMicrophone.h"

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sonarel/PulseStreamLink.h"

namespace {

constexpr const char* kRawCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1";
constexpr int kRate = 8000;
constexpr guint kBytesPerMs = kRate * 2 / 1000;
// How long after a packet's worth is due the thread wakes: the server's pieces come a little late
// on a busy machine, and each early wake costs a second one on the socket.
constexpr GstClockTime kDueMargin = 3 * GST_MSECOND;
// At most this many turns of the main loop drain the socket without blocking.
constexpr int kDrainTurns = 64;

struct QuilloMicSrc {
    GstPushSrc parent;
    gchar* device;   // under the object lock
    guint bufferMs;  // under the object lock
    gint flushing;   // atomic: set by unlock(), read by the streaming thread
    // Made by start(), used by the streaming thread, freed by stop().
    PulseStreamLink link;
    GByteArray* pending;  // audio received and not yet pushed
    guint bufferBytes;
    guint64 produced;  // bytes pushed since start
    GstClockTime firstRunningTime;
    GstClockTime nextDue;  // clock time when the next packet's worth should have arrived
    GstClockID dueWait;    // under the object lock: the clock wait unlock() unschedules
};

struct QuilloMicSrcClass {
    GstPushSrcClass parent_class;
};

GType quillo_mic_src_get_type();
G_DEFINE_TYPE(QuilloMicSrc, quillo_mic_src, GST_TYPE_PUSH_SRC)

QuilloMicSrc* Mic(gpointer object) {
    return reinterpret_cast<QuilloMicSrc*>(object);
}

enum { kPropDevice = 1, kPropBufferMs };

void Release(QuilloMicSrc* self) {
    ReleasePulseStream(self->link);
    if (self->pending) {
        g_byte_array_unref(self->pending);
        self->pending = nullptr;
    }
}

gboolean MicStart(GstBaseSrc* base) {
    QuilloMicSrc* self = Mic(base);
    GST_OBJECT_LOCK(self);
    std::string device = self->device ? self->device : "";
    self->bufferBytes = self->bufferMs * kBytesPerMs;
    GST_OBJECT_UNLOCK(self);
    self->produced = 0;
    self->firstRunningTime = GST_CLOCK_TIME_NONE;
    self->nextDue = GST_CLOCK_TIME_NONE;
    self->pending = g_byte_array_new();
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 1};
    // The server sends what it has as the device runs; fragsize sets the latency it aims at.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = self->bufferBytes;
    if (!OpenPulseStream(self->link, "Microphone", sampleFormat, [&](pa_stream* stream) {
            return pa_stream_connect_record(stream, device.empty() ? nullptr : device.c_str(), &attr,
                                            PA_STREAM_ADJUST_LATENCY);
        })) {
        Release(self);
        return FALSE;
    }
    return TRUE;
}

gboolean MicStop(GstBaseSrc* base) {
    Release(Mic(base));
    return TRUE;
}

gboolean MicUnlock(GstBaseSrc* base) {
    QuilloMicSrc* self = Mic(base);
    g_atomic_int_set(&self->flushing, 1);
    GST_OBJECT_LOCK(self);
    if (self->dueWait) {
        gst_clock_id_unschedule(self->dueWait);
    }
    GST_OBJECT_UNLOCK(self);
    if (self->link.loop) {
        pa_mainloop_wakeup(self->link.loop);
    }
    return TRUE;
}

gboolean MicUnlockStop(GstBaseSrc* base) {
    g_atomic_int_set(&Mic(base)->flushing, 0);
    return TRUE;
}

// Moves every piece the stream holds into `pending` (a hole in the recording becomes silence).
// Each call into the client library asks the kernel for the process id (fork detection), so the
// pieces are taken by peeking until none is left rather than asking for the readable size too.
bool TakePieces(QuilloMicSrc* self) {
    for (;;) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(self->link.stream, &data, &length) < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        const guint before = self->pending->len;
        g_byte_array_set_size(self->pending, before + static_cast<guint>(length));
        if (data) {
            memcpy(self->pending->data + before, data, length);
        } else {
            memset(self->pending->data + before, 0, length);
        }
        pa_stream_drop(self->link.stream);
    }
}

// The element's clock now, or GST_CLOCK_TIME_NONE without one.
GstClockTime ClockNow(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (clock == nullptr) {
        return GST_CLOCK_TIME_NONE;
    }
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    return now;
}

// The running time now: where a live source's first buffer belongs.
GstClockTime RunningTimeNow(GstElement* element) {
    const GstClockTime now = ClockNow(element);
    if (now == GST_CLOCK_TIME_NONE) {
        return 0;
    }
    const GstClockTime base = gst_element_get_base_time(element);
    return now > base ? now - base : 0;
}

// Sleeps on the pipeline clock until `nextDue`; false when unlock() ended the wait. Without a
// clock or a schedule there is nothing to wait for.
bool WaitUntilDue(QuilloMicSrc* self) {
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
    if (clock == nullptr || self->nextDue == GST_CLOCK_TIME_NONE) {
        if (clock) {
            gst_object_unref(clock);
        }
        return !g_atomic_int_get(&self->flushing);
    }
    GstClockID wait = gst_clock_new_single_shot_id(clock, self->nextDue);
    gst_object_unref(clock);
    GST_OBJECT_LOCK(self);
    // Checked under the lock that unlock() takes: either it sees this wait or this sees the flag.
    if (g_atomic_int_get(&self->flushing)) {
        GST_OBJECT_UNLOCK(self);
        gst_clock_id_unref(wait);
        return false;
    }
    self->dueWait = wait;
    GST_OBJECT_UNLOCK(self);
    const GstClockReturn result = gst_clock_id_wait(wait, nullptr);
    GST_OBJECT_LOCK(self);
    self->dueWait = nullptr;
    GST_OBJECT_UNLOCK(self);
    gst_clock_id_unref(wait);
    return result != GST_CLOCK_UNSCHEDULED && !g_atomic_int_get(&self->flushing);
}

// Reads what the server has sent without waiting for more, and stops once a packet's worth is
// in: each turn of the loop and each call into the stream is a few system calls.
bool DrainWithoutBlocking(QuilloMicSrc* self) {
    for (int turn = 0; turn < kDrainTurns && self->pending->len < self->bufferBytes; ++turn) {
        const int dispatched = pa_mainloop_iterate(self->link.loop, 0, nullptr);
        if (dispatched < 0 || PulseStreamFailed(self->link)) {
            return false;
        }
        if (dispatched == 0) {
            break;
        }
        if (!TakePieces(self)) {
            return false;
        }
    }
    return true;
}

// Waits on the server's socket until a packet's worth has arrived.
GstFlowReturn ReadUntilFull(QuilloMicSrc* self) {
    while (self->pending->len < self->bufferBytes) {
        if (g_atomic_int_get(&self->flushing)) {
            return GST_FLOW_FLUSHING;
        }
        if (pa_mainloop_iterate(self->link.loop, 1, nullptr) < 0 || PulseStreamFailed(self->link) ||
            !TakePieces(self)) {
            return GST_FLOW_ERROR;
        }
    }
    return GST_FLOW_OK;
}

// Gathers a packet's worth in `pending`, waking about once for it. The schedule follows the
// clock while the device keeps up with it; audio that came early (a device faster than the clock,
// a stall downstream) goes out without a wait, so the delay grows by less than a packet.
GstFlowReturn GatherPacket(QuilloMicSrc* self) {
    if (self->pending->len >= self->bufferBytes) {
        return GST_FLOW_OK;
    }
    if (!WaitUntilDue(self)) {
        return GST_FLOW_FLUSHING;
    }
    if (!DrainWithoutBlocking(self)) {
        return GST_FLOW_ERROR;
    }
    const GstClockTime duration = gst_util_uint64_scale(self->bufferBytes / 2, GST_SECOND, kRate);
    if (self->pending->len >= self->bufferBytes && self->nextDue != GST_CLOCK_TIME_NONE) {
        // Audio beyond the packet waited since before this wake: come back a little earlier, by
        // half of what exceeds the margin, so the schedule follows a device faster than the clock.
        const GstClockTime surplus =
            gst_util_uint64_scale((self->pending->len - self->bufferBytes) / 2, GST_SECOND, kRate);
        const GstClockTime earlier =
            surplus > kDueMargin ? std::min((surplus - kDueMargin) / 2, duration / 2) : 0;
        self->nextDue += duration - earlier;
        return GST_FLOW_OK;
    }
    const GstFlowReturn read = ReadUntilFull(self);
    if (read != GST_FLOW_OK) {
        return read;
    }
    // The packet was complete just now: the next one is due a packet's time later.
    const GstClockTime now = ClockNow(GST_ELEMENT(self));
    self->nextDue = now == GST_CLOCK_TIME_NONE ? GST_CLOCK_TIME_NONE : now + duration + kDueMargin;
    return GST_FLOW_OK;
}

GstFlowReturn MicCreate(GstPushSrc* push, GstBuffer** out) {
    QuilloMicSrc* self = Mic(push);
    const GstFlowReturn gathered = GatherPacket(self);
    if (gathered != GST_FLOW_OK) {
        return gathered;
    }
    GstBuffer* buffer = gst_buffer_new_memdup(self->pending->data, self->bufferBytes);
    g_byte_array_remove_range(self->pending, 0, self->bufferBytes);
    // Time stamps by count from the first buffer: the codecs number their packets from them.
    const GstClockTime duration = gst_util_uint64_scale(self->bufferBytes / 2, GST_SECOND, kRate);
    if (self->firstRunningTime == GST_CLOCK_TIME_NONE) {
        const GstClockTime now = RunningTimeNow(GST_ELEMENT(self));
        self->firstRunningTime = now > duration ? now - duration : 0;
    }
    const guint64 samples = self->produced / 2;
    GST_BUFFER_PTS(buffer) = self->firstRunningTime + gst_util_uint64_scale(samples, GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = duration;
    GST_BUFFER_OFFSET(buffer) = samples;
    GST_BUFFER_OFFSET_END(buffer) = samples + self->bufferBytes / 2;
    self->produced += self->bufferBytes;
    *out = buffer;
    return GST_FLOW_OK;
}

void MicSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloMicSrc* self = Mic(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropDevice) {
        g_free(self->device);
        self->device = g_value_dup_string(value);
    } else if (id == kPropBufferMs) {
        self->bufferMs = g_value_get_uint(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void MicGetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    QuilloMicSrc* self = Mic(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropDevice) {
        g_value_set_string(value, self->device);
    } else if (id == kPropBufferMs) {
        g_value_set_uint(value, self->bufferMs);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void MicFinalize(GObject* object) {
    QuilloMicSrc* self = Mic(object);
    Release(self);
    g_free(self->device);
    G_OBJECT_CLASS(quillo_mic_src_parent_class)->finalize(object);
}

void quillo_mic_src_class_init(QuilloMicSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = MicSetProperty;
    object->get_property = MicGetProperty;
    object->finalize = MicFinalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kPropDevice,
        g_param_spec_string("device", "Device", "The source's name; empty for the default", "", flags));
    g_object_class_install_property(
        object, kPropBufferMs,
        g_param_spec_uint("buffer-ms", "Buffer time", "Audio in each buffer, in ms", 10, 100, 20, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstCaps* caps = gst_caps_from_string(kRawCaps);
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element, "Microphone", "Source/Audio",
                                          "PulseAudio capture on the streaming thread", "Quillo");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = MicStart;
    base->stop = MicStop;
    base->unlock = MicUnlock;
    base->unlock_stop = MicUnlockStop;
    GST_PUSH_SRC_CLASS(klass)->create = MicCreate;
}

void quillo_mic_src_init(QuilloMicSrc* self) {
    self->bufferMs = 20;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

}  // namespace

void RegisterSonarelMicrophone() {
    gst_element_register(nullptr, "quillomicsrc", GST_RANK_NONE, quillo_mic_src_get_type());
}
