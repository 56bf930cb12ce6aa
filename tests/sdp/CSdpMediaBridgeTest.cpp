// The SDP bridge: hold marks only the offered copy, and a peer's SDP reaches the target marked.
#include "sdp/CSdpMediaBridge.h"

#include <gtest/gtest.h>

namespace {

struct FakeTarget : ISipMediaTarget {
    std::vector<CMediaDes> local;
    std::vector<CMediaDes> remote;
    bool isAnswer = false;
    int result = 0;
    std::vector<CMediaDes> GetLocalDescriptions() override { return local; }
    int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool answer) override {
        remote = list;
        isAnswer = answer;
        return result;
    }
};

TEST(CSdpMediaBridge, HoldOffersSendonlyWithoutChangingTheStream) {
    FakeTarget t;
    CMediaDes audio;
    audio.kind = e_media_audio;
    audio.direction = e_dir_sendrecv;
    audio.address = 0x0100007f;  // 127.0.0.1 in network order
    audio.port = 17000;
    t.local.push_back(audio);
    CSdpMediaBridge bridge(t);
    const std::string hold = bridge.LocalSdp(ISipMedia::e_sendonly);
    EXPECT_NE(hold.find("a=sendonly"), std::string::npos) << hold;
    EXPECT_NE(hold.find("m=audio 17000 RTP/AVP"), std::string::npos) << hold;
    EXPECT_EQ(t.local[0].direction, e_dir_sendrecv);
    EXPECT_NE(bridge.LocalSdp(ISipMedia::e_sendrecv).find("a=sendrecv"), std::string::npos);
}

TEST(CSdpMediaBridge, RemoteSdpIsParsedMarkedAndRefusable) {
    FakeTarget t;
    CSdpMediaBridge bridge(t);
    const std::string body =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 17002 RTP/AVP 0 "
        "8\r\n";
    EXPECT_EQ(bridge.ApplyRemoteSdp(body, true, true), 0);
    ASSERT_EQ(t.remote.size(), 1u);
    EXPECT_EQ(t.remote[0].port, 17002);
    EXPECT_TRUE(t.remote[0].offerer);
    EXPECT_TRUE(t.isAnswer);
    t.result = -1;
    EXPECT_EQ(bridge.ApplyRemoteSdp(body, false, false), -1);
    EXPECT_FALSE(t.remote[0].offerer);
    EXPECT_EQ(bridge.ApplyRemoteSdp("garbage", false, false), -1);
}

}  // namespace
