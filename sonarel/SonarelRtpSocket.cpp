// RTP in and out of the call's UDP socket: "quillortpsrc" and "quillortpsink".
//
// GStreamer's udpsrc waits for every datagram in poll() on the socket and a cancellation
// descriptor before it reads it, and goes through GSocket's address objects on both sides. A
// call receives a packet every 20 ms on one socket, so the receiving element here blocks in
// recvmsg() itself: one system call and one wake-up per packet. It is woken for a state change by
// an empty datagram sent to its own address (a receive timeout stands behind that, should the
// datagram not arrive). The sending element writes each buffer with one sendto(), never blocking
// the capture thread: a datagram the kernel cannot queue is dropped, as the network would.
#include "sonarel/SonarelRtpSocket.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>
#include <gst/net/gstnetaddressmeta.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "sonarel/SonarelSinkPad.h"

namespace {

constexpr gsize kLargestDatagram = 65536;
constexpr int kReceiveTimeoutMs = 250;  // the longest a lost wake-up can delay a state change

// ---- receiving ----

struct QuilloRtpSrc {
    GstPushSrc parent;
    int fd;                   // set before the element starts; not owned
    GstCaps* caps;            // under the object lock
    gboolean retrieveSender;  // under the object lock
    gint flushing;            // atomic: set by unlock(), read by the receiving loop
    guint8* scratch;          // one datagram as it arrives (streaming thread only)
    gboolean keepSender;      // copied from retrieveSender when the element starts
};

struct QuilloRtpSrcClass {
    GstPushSrcClass parent_class;
};

GType quillo_rtp_src_get_type();
G_DEFINE_TYPE(QuilloRtpSrc, quillo_rtp_src, GST_TYPE_PUSH_SRC)

QuilloRtpSrc* Src(gpointer object) {
    return reinterpret_cast<QuilloRtpSrc*>(object);
}

enum { kPropFd = 1, kPropCaps, kPropRetrieveSender, kPropHost, kPropPort };

// Wakes a thread blocked in recvmsg() on the socket: an empty datagram to its own address.
void WakeReceiver(int fd) {
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        self.sin_family != AF_INET) {
        return;
    }
    if (self.sin_addr.s_addr == htonl(INADDR_ANY)) {
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    (void)sendto(fd, nullptr, 0, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&self),
                 sizeof self);
}

gboolean SrcStart(GstBaseSrc* base) {
    QuilloRtpSrc* self = Src(base);
    if (self->fd < 0) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("No socket to receive on"), (nullptr));
        return FALSE;
    }
    timeval timeout{};
    timeout.tv_usec = kReceiveTimeoutMs * 1000;
    (void)setsockopt(self->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    GST_OBJECT_LOCK(self);
    self->keepSender = self->retrieveSender;
    GST_OBJECT_UNLOCK(self);
    self->scratch = static_cast<guint8*>(g_malloc(kLargestDatagram));
    g_atomic_int_set(&self->flushing, 0);
    return TRUE;
}

gboolean SrcStop(GstBaseSrc* base) {
    QuilloRtpSrc* self = Src(base);
    g_free(self->scratch);
    self->scratch = nullptr;
    return TRUE;
}

gboolean SrcUnlock(GstBaseSrc* base) {
    QuilloRtpSrc* self = Src(base);
    g_atomic_int_set(&self->flushing, 1);
    WakeReceiver(self->fd);
    return TRUE;
}

gboolean SrcUnlockStop(GstBaseSrc* base) {
    g_atomic_int_set(&Src(base)->flushing, 0);
    return TRUE;
}

GstCaps* SrcGetCaps(GstBaseSrc* base, GstCaps* filter) {
    QuilloRtpSrc* self = Src(base);
    GST_OBJECT_LOCK(self);
    GstCaps* caps = self->caps ? gst_caps_ref(self->caps) : gst_caps_new_any();
    GST_OBJECT_UNLOCK(self);
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

GstFlowReturn SrcCreate(GstPushSrc* push, GstBuffer** out) {
    QuilloRtpSrc* self = Src(push);
    for (;;) {
        if (g_atomic_int_get(&self->flushing) != 0) {
            return GST_FLOW_FLUSHING;
        }
        sockaddr_in from{};
        iovec part{self->scratch, kLargestDatagram};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t size = recvmsg(self->fd, &message, 0);
        if (size < 0) {
            // A timeout only lets the loop look at the flushing flag again. A refused or
            // unreachable destination reported on the socket concerns what was sent, not this.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED ||
                errno == EHOSTUNREACH || errno == ENETUNREACH || errno == ENOMEM || errno == ENOBUFS) {
                continue;
            }
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not receive on the call's socket"),
                              ("recvmsg: %s", g_strerror(errno)));
            return GST_FLOW_ERROR;
        }
        if (size == 0 || (message.msg_flags & MSG_TRUNC) != 0) {
            continue;  // a wake-up, an empty datagram, or one larger than any datagram can be
        }
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(size), nullptr);
        gst_buffer_fill(buffer, 0, self->scratch, static_cast<gsize>(size));
        if (self->keepSender && message.msg_namelen >= sizeof(sockaddr_in)) {
            if (GSocketAddress* sender = g_socket_address_new_from_native(&from, sizeof from)) {
                gst_buffer_add_net_address_meta(buffer, sender);
                g_object_unref(sender);
            }
        }
        *out = buffer;
        return GST_FLOW_OK;
    }
}

void SrcSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloRtpSrc* self = Src(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFd) {
        self->fd = g_value_get_int(value);
    } else if (id == kPropCaps) {
        const GstCaps* caps = gst_value_get_caps(value);
        gst_caps_replace(&self->caps, const_cast<GstCaps*>(caps));
    } else if (id == kPropRetrieveSender) {
        self->retrieveSender = g_value_get_boolean(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SrcGetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    QuilloRtpSrc* self = Src(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFd) {
        g_value_set_int(value, self->fd);
    } else if (id == kPropCaps) {
        gst_value_set_caps(value, self->caps);
    } else if (id == kPropRetrieveSender) {
        g_value_set_boolean(value, self->retrieveSender);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SrcFinalize(GObject* object) {
    QuilloRtpSrc* self = Src(object);
    gst_caps_replace(&self->caps, nullptr);
    g_free(self->scratch);
    G_OBJECT_CLASS(quillo_rtp_src_parent_class)->finalize(object);
}

GParamSpec* FdParam() {
    return g_param_spec_int("fd", "Socket", "The bound UDP socket's descriptor (not closed by the element)",
                            -1, G_MAXINT, -1,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

void quillo_rtp_src_class_init(QuilloRtpSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SrcSetProperty;
    object->get_property = SrcGetProperty;
    object->finalize = SrcFinalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object, kPropFd, FdParam());
    g_object_class_install_property(
        object, kPropCaps,
        g_param_spec_boxed("caps", "Caps", "The caps of what arrives", GST_TYPE_CAPS, flags));
    g_object_class_install_property(
        object, kPropRetrieveSender,
        g_param_spec_boolean("retrieve-sender-address", "Keep sender",
                             "Attach each datagram's sender address", FALSE, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, gst_caps_new_any()));
    gst_element_class_set_static_metadata(element, "RTP socket source", "Source/Network",
                                          "Receives datagrams on a bound UDP socket", "Quillo");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = SrcStart;
    base->stop = SrcStop;
    base->unlock = SrcUnlock;
    base->unlock_stop = SrcUnlockStop;
    base->get_caps = SrcGetCaps;
    GST_PUSH_SRC_CLASS(klass)->create = SrcCreate;
}

void quillo_rtp_src_init(QuilloRtpSrc* self) {
    self->fd = -1;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_do_timestamp(GST_BASE_SRC(self), TRUE);
}

// ---- sending ----

struct QuilloRtpSink {
    GstElement parent;
    GstPad* sink;
    // Under the object lock; the destination is taken from them when the element starts.
    int fd;
    gchar* host;
    gint port;
    // Streaming thread only, fixed while the element runs.
    int sendFd;
    sockaddr_in destination;
};

struct QuilloRtpSinkClass {
    GstElementClass parent_class;
};

GType quillo_rtp_sink_get_type();
G_DEFINE_TYPE(QuilloRtpSink, quillo_rtp_sink, GST_TYPE_ELEMENT)

QuilloRtpSink* Sink(gpointer object) {
    return reinterpret_cast<QuilloRtpSink*>(object);
}

GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    QuilloRtpSink* self = Sink(parent);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Errors are the network's (a full queue, a route gone): the packet is lost, the call goes on.
        (void)sendto(self->sendFd, map.data, map.size, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&self->destination), sizeof self->destination);
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

// The destination, numeric IPv4 only (nothing is looked up on the streaming thread).
gboolean SinkPrepare(QuilloRtpSink* self) {
    GST_OBJECT_LOCK(self);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<uint16_t>(self->port));
    const bool valid = self->fd >= 0 && self->host != nullptr && self->port > 0 && self->port <= 65535 &&
                       inet_pton(AF_INET, self->host, &destination.sin_addr) == 1;
    self->sendFd = self->fd;
    GST_OBJECT_UNLOCK(self);
    if (!valid) {
        GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("No socket or no numeric IPv4 destination to send to"),
                          (nullptr));
        return FALSE;
    }
    self->destination = destination;
    return TRUE;
}

GstStateChangeReturn SinkChangeState(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !SinkPrepare(Sink(element))) {
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(quillo_rtp_sink_parent_class)->change_state(element, transition);
}

void SinkSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    QuilloRtpSink* self = Sink(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFd) {
        self->fd = g_value_get_int(value);
    } else if (id == kPropHost) {
        g_free(self->host);
        self->host = g_value_dup_string(value);
    } else if (id == kPropPort) {
        self->port = g_value_get_int(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SinkGetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    QuilloRtpSink* self = Sink(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropFd) {
        g_value_set_int(value, self->fd);
    } else if (id == kPropHost) {
        g_value_set_string(value, self->host);
    } else if (id == kPropPort) {
        g_value_set_int(value, self->port);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

void SinkFinalize(GObject* object) {
    g_free(Sink(object)->host);
    G_OBJECT_CLASS(quillo_rtp_sink_parent_class)->finalize(object);
}

void quillo_rtp_sink_class_init(QuilloRtpSinkClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SinkSetProperty;
    object->get_property = SinkGetProperty;
    object->finalize = SinkFinalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object, kPropFd, FdParam());
    g_object_class_install_property(
        object, kPropHost,
        g_param_spec_string("host", "Host", "Numeric IPv4 address to send to", nullptr, flags));
    g_object_class_install_property(
        object, kPropPort, g_param_spec_int("port", "Port", "UDP port to send to", 0, 65535, 0, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = SinkChangeState;
    GstCaps* rtp = gst_caps_from_string("application/x-rtp");
    gst_element_class_add_pad_template(element,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, rtp));
    gst_caps_unref(rtp);
    gst_element_class_set_static_metadata(element, "RTP socket sink", "Sink/Network",
                                          "Sends each buffer as one datagram from a bound UDP socket",
                                          "Quillo");
}

void quillo_rtp_sink_init(QuilloRtpSink* self) {
    self->fd = -1;
    self->sendFd = -1;
    self->sink = AddEndSinkPad(GST_ELEMENT(self), SinkChain);
}

}  // namespace

void RegisterSonarelRtpSocket() {
    static const gboolean registered =
        gst_element_register(nullptr, "quillortpsrc", GST_RANK_NONE, quillo_rtp_src_get_type()) &&
        gst_element_register(nullptr, "quillortpsink", GST_RANK_NONE, quillo_rtp_sink_get_type());
    (void)registered;
}
