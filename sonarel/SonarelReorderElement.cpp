// "quilloreorder": RTP packets back in sequence order, in the thread that receives them.
//
// rtpjitterbuffer hands every packet to its own thread and schedules a timer for it, which on a
// call is a couple of thread wake-ups per 20 ms packet. Reordering by sequence number alone needs
// neither: packets in order pass straight through, and one that is missing is waited for only
// while a few later packets arrive.
#include "sonarel/SonarelReorderElement.h"

#include <gst/gst.h>

#include <algorithm>
#include <vector>

#include "sonarel/RtpReorder.h"

namespace {

constexpr guint kDefaultDepth = 3;
constexpr GstClockTime kPacketTime = 20 * GST_MSECOND;

struct QuilloReorder {
    GstElement parent;
    GstPad* sink;
    GstPad* src;
    // Used by the streaming thread only (chain and serialized events) and at finalize; the
    // vectors keep their capacity so a packet costs no allocation.
    RtpReorder<GstBuffer*>* reorder;
    std::vector<GstBuffer*>* out;
    std::vector<GstBuffer*>* dropped;
    guint depth;  // under the object lock
    // The play-out schedule: packet times follow the RTP timestamps from a base that tracks the
    // earliest arrivals (so a sender's clock drifting from ours moves it, not every packet's jitter).
    gint clockRate;
    gboolean based;
    guint32 baseSsrc;
    guint32 lastTs;
    gint64 sinceBase;  // RTP clock ticks from the base
    GstClockTime basePts;
    GstClockTimeDiff windowMin;  // least lateness seen in the current window
    guint windowCount;
};

struct QuilloReorderClass {
    GstElementClass parent_class;
};

GType quillo_reorder_get_type();

#define QUILLO_REORDER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), quillo_reorder_get_type(), QuilloReorder))

G_DEFINE_TYPE(QuilloReorder, quillo_reorder, GST_TYPE_ELEMENT)

enum { kPropDepth = 1 };

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-rtp"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-rtp"));

void UnrefAll(std::vector<GstBuffer*>& buffers) {
    for (GstBuffer* b : buffers) {
        gst_buffer_unref(b);
    }
    buffers.clear();
}

constexpr GstClockTimeDiff kEarlyLimit = 20 * GST_MSECOND;  // arrivals this early move the base back
constexpr GstClockTimeDiff kLateLimit = 40 * GST_MSECOND;   // a window all this late moves it on
constexpr guint kWindow = 50;                               // packets (1 s)

// Gives a packet (in sequence order) its place on the play-out schedule in place of its
// arrival time: a packet that waited, or arrived in a burst, still plays at its own time.
GstBuffer* Schedule(QuilloReorder* self, GstBuffer* b) {
    guint8 header[12];
    if (!GST_BUFFER_PTS_IS_VALID(b) || gst_buffer_extract(b, 0, header, sizeof header) != sizeof header) {
        return b;
    }
    const GstClockTime arrival = GST_BUFFER_PTS(b);
    const guint32 ts =
        (guint32{header[4]} << 24) | (guint32{header[5]} << 16) | (guint32{header[6]} << 8) | header[7];
    const guint32 ssrc =
        (guint32{header[8]} << 24) | (guint32{header[9]} << 16) | (guint32{header[10]} << 8) | header[11];
    const gint32 step = static_cast<gint32>(ts - self->lastTs);
    if (!self->based || ssrc != self->baseSsrc || step < 0 || step > 2 * self->clockRate) {
        self->based = TRUE;  // a new stream, or the sender restarted its clock
        self->baseSsrc = ssrc;
        self->sinceBase = 0;
        self->basePts = arrival;
        self->windowMin = G_MAXINT64;
        self->windowCount = 0;
    } else {
        self->sinceBase += step;
    }
    self->lastTs = ts;
    GstClockTime due =
        self->basePts + gst_util_uint64_scale(static_cast<guint64>(self->sinceBase), GST_SECOND,
                                              static_cast<guint64>(self->clockRate));
    GstClockTimeDiff lateness = GST_CLOCK_DIFF(due, arrival);
    if (lateness < -kEarlyLimit) {
        self->basePts -= static_cast<GstClockTime>(-lateness);
        due = arrival;
        lateness = 0;
    }
    self->windowMin = std::min(self->windowMin, lateness);
    if (++self->windowCount >= kWindow) {
        if (self->windowMin > kLateLimit) {
            self->basePts += static_cast<GstClockTime>(self->windowMin);
            due += static_cast<GstClockTime>(self->windowMin);
        }
        self->windowMin = G_MAXINT64;
        self->windowCount = 0;
    }
    b = gst_buffer_make_writable(b);
    GST_BUFFER_PTS(b) = due;
    GST_BUFFER_DTS(b) = GST_CLOCK_TIME_NONE;
    return b;
}

GstFlowReturn PushOut(QuilloReorder* self) {
    GstFlowReturn result = GST_FLOW_OK;
    for (GstBuffer* b : *self->out) {
        if (result == GST_FLOW_OK) {
            result = gst_pad_push(self->src, Schedule(self, b));
        } else {
            gst_buffer_unref(b);
        }
    }
    self->out->clear();
    return result;
}

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    QuilloReorder* self = QUILLO_REORDER(parent);
    guint8 header[12];
    if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header || (header[0] >> 6) != 2) {
        gst_buffer_unref(buffer);  // not RTP: nothing downstream could use it
        return GST_FLOW_OK;
    }
    const auto seq = static_cast<uint16_t>((header[2] << 8) | header[3]);
    const uint32_t ssrc =
        (guint32{header[8]} << 24) | (guint32{header[9]} << 16) | (guint32{header[10]} << 8) | header[11];
    GST_OBJECT_LOCK(self);
    self->reorder->SetDepth(self->depth);  // the streaming thread's copy
    GST_OBJECT_UNLOCK(self);
    self->reorder->Push(seq, ssrc, buffer, *self->out, *self->dropped);
    UnrefAll(*self->dropped);
    return PushOut(self);
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    QuilloReorder* self = QUILLO_REORDER(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            self->reorder->Drain(*self->out);
            PushOut(self);
            break;
        case GST_EVENT_FLUSH_STOP: {
            std::vector<GstBuffer*> held;
            self->reorder->Reset(held);
            UnrefAll(held);
            self->based = FALSE;
            break;
        }
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gint rate = 0;
            if (caps && gst_caps_get_size(caps) > 0 &&
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "clock-rate", &rate) && rate > 0) {
                self->clockRate = rate;
                self->based = FALSE;
            }
            break;
        }
        default:
            break;
    }
    return gst_pad_event_default(pad, parent, event);
}

// Packets may wait here for up to `depth` later ones, and arrive with up to a packet's jitter:
// a sink that plays by the clock must allow for both.
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) {
        return gst_pad_query_default(pad, parent, query);
    }
    QuilloReorder* self = QUILLO_REORDER(parent);
    if (!gst_pad_peer_query(self->sink, query)) {
        return FALSE;
    }
    gboolean live = FALSE;
    GstClockTime min = 0;
    GstClockTime max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    GST_OBJECT_LOCK(self);
    const GstClockTime added = (self->depth + 1) * kPacketTime;
    GST_OBJECT_UNLOCK(self);
    gst_query_set_latency(query, live, min + added, GST_CLOCK_TIME_IS_VALID(max) ? max + added : max);
    return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    if (id == kPropDepth) {
        QuilloReorder* self = QUILLO_REORDER(object);
        GST_OBJECT_LOCK(self);
        self->depth = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

void GetProperty(GObject* object, guint id, GValue*, GParamSpec* param) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
}

void Finalize(GObject* object) {
    QuilloReorder* self = QUILLO_REORDER(object);
    std::vector<GstBuffer*> held;
    self->reorder->Reset(held);
    UnrefAll(held);
    delete self->reorder;
    delete self->out;
    delete self->dropped;
    G_OBJECT_CLASS(quillo_reorder_parent_class)->finalize(object);
}

void quillo_reorder_class_init(QuilloReorderClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    g_object_class_install_property(
        object, kPropDepth,
        g_param_spec_uint(
            "depth", "Depth", "Packets held while a missing one is waited for", 0, 50, kDefaultDepth,
            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS)));
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "RTP reorder", "Filter/Network/RTP",
                                          "Puts RTP packets in sequence order without a thread of its own",
                                          "Quillo");
}

void quillo_reorder_init(QuilloReorder* self) {
    self->reorder = new RtpReorder<GstBuffer*>(kDefaultDepth);
    self->out = new std::vector<GstBuffer*>();
    self->dropped = new std::vector<GstBuffer*>();
    self->depth = kDefaultDepth;
    self->clockRate = 8000;
    self->based = FALSE;
    self->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, Chain);
    gst_pad_set_event_function(self->sink, SinkEvent);
    GST_PAD_SET_PROXY_CAPS(self->sink);
    GST_PAD_SET_PROXY_ALLOCATION(self->sink);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_query_function(self->src, SrcQuery);
    GST_PAD_SET_PROXY_CAPS(self->src);
    GST_PAD_SET_PROXY_ALLOCATION(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

}  // namespace

void RegisterSonarelReorder() {
    static const gboolean registered =
        gst_element_register(nullptr, "quilloreorder", GST_RANK_NONE, quillo_reorder_get_type());
    (void)registered;
}
