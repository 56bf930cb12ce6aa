// The call socket's elements on loopback: what arrives is passed on datagram by datagram (empty
// ones dropped, the sender attached when asked), the receiving element stops and starts again
// while it waits in the socket, and the sending element refuses a destination it cannot use.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/net/gstnetaddressmeta.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sonarel/SonarelRtpSocket.h"
#include "tests/support/LoopbackUdpSocket.h"

namespace {

constexpr GstClockTime kWait = 30 * GST_SECOND;

using testsupport::LoopbackUdpSocket;

class SonarelRtpSocket : public ::testing::Test {
protected:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        RegisterSonarelRtpSocket();
    }
    void TearDown() override {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }

    // quillortpsrc on the socket into an appsink the test pulls from.
    GstElement* Receiver(bool keepSender) {
        pipeline_ = gst_pipeline_new(nullptr);
        GstElement* src = gst_element_factory_make("quillortpsrc", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("application/x-rtp,media=audio,clock-rate=8000");
        g_object_set(src, "fd", socket_.fd(), "caps", caps, "retrieve-sender-address", keepSender, nullptr);
        gst_caps_unref(caps);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline_), src, sink, nullptr);
        EXPECT_TRUE(gst_element_link(src, sink));
        return sink;
    }

    // The next buffer's bytes and its sender's port (0 without one); empty when none came.
    static std::pair<std::string, int> Pull(GstElement* appsink) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), kWait);
        if (sample == nullptr) {
            return {};
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        std::string bytes;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            bytes.assign(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        int port = 0;
        if (GstNetAddressMeta* meta = gst_buffer_get_net_address_meta(buffer)) {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(meta->addr));
        }
        gst_sample_unref(sample);
        return {bytes, port};
    }

    // The sockets outlive the pipeline, as the engine's do.
    LoopbackUdpSocket socket_, peer_;
    GstElement* pipeline_ = nullptr;
};

TEST_F(SonarelRtpSocket, PassesEachDatagramOnAndDropsEmptyOnes) {
    GstElement* appsink = Receiver(true);
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::string large(1400, 'x');
    peer_.SendTo(socket_.port(), "first");
    peer_.SendTo(socket_.port(), "");
    peer_.SendTo(socket_.port(), large);
    EXPECT_EQ(Pull(appsink), std::make_pair(std::string("first"), peer_.port()));
    EXPECT_EQ(Pull(appsink), std::make_pair(large, peer_.port()));
}

TEST_F(SonarelRtpSocket, LeavesTheSenderOutUnlessAsked) {
    GstElement* appsink = Receiver(false);
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    peer_.SendTo(socket_.port(), "packet");
    EXPECT_EQ(Pull(appsink), std::make_pair(std::string("packet"), 0));
}

// Stopping wakes the thread waiting in the socket; started again on the same socket, the
// element passes on what comes next and nothing of its own wake-up.
TEST_F(SonarelRtpSocket, StopsWhileWaitingAndStartsAgainOnTheSameSocket) {
    GstElement* appsink = Receiver(false);
    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // Once a datagram has come through, the element is back waiting in the socket.
        peer_.SendTo(socket_.port(), "round");
        ASSERT_EQ(Pull(appsink).first, "round");
        EXPECT_EQ(gst_element_set_state(pipeline_, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    }
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    peer_.SendTo(socket_.port(), "after");
    EXPECT_EQ(Pull(appsink).first, "after");
}

TEST_F(SonarelRtpSocket, SendsEachBufferAsOneDatagramFromItsSocket) {
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* sink = gst_element_factory_make("quillortpsink", nullptr);
    GstCaps* caps = gst_caps_from_string("application/x-rtp");
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    g_object_set(sink, "fd", socket_.fd(), "host", "127.0.0.1", "port", peer_.port(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), src, sink, nullptr);
    ASSERT_TRUE(gst_element_link(src, sink));
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (const std::string payload : {"one", "two"}) {
        ASSERT_EQ(
            gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(payload.data(), payload.size())),
            GST_FLOW_OK);
        EXPECT_EQ(peer_.Receive(), payload);
    }
    // The datagrams leave from the call's socket, so the peer's answers come back to it.
    peer_.SendTo(socket_.port(), "reply");
    EXPECT_EQ(socket_.Receive(), "reply");
}

TEST_F(SonarelRtpSocket, RefusesToStartWithoutAUsableDestination) {
    struct Case {
        const char* what;
        int fd;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"no socket", -1, "127.0.0.1", 4000},
        {"no host", socket_.fd(), nullptr, 4000},
        {"a name, not an address", socket_.fd(), "localhost", 4000},
        {"no port", socket_.fd(), "127.0.0.1", 0},
    };
    for (const Case& c : cases) {
        GstElement* sink = gst_element_factory_make("quillortpsink", nullptr);
        g_object_set(sink, "fd", c.fd, "host", c.host, "port", c.port, nullptr);
        EXPECT_EQ(gst_element_set_state(sink, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE) << c.what;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(gst_object_ref_sink(sink));
    }
}

}  // namespace
