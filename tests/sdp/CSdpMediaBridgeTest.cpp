// The SDP bridge: hold marks only the offered copy, and a peer's SDP reaches the target marked.
#include "sdp/CSdpMediaBridge.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the last list and answer flag handed to SetRemoteDescriptions and returns `result`, so a
// test can make the target accept with 0 or refuse with -1.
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

// The hold copy carries a=sendonly on the same port, while the description held by the target
// keeps e_dir_sendrecv; asking again with e_sendrecv gives a=sendrecv, so the direction comes from
// each call.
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

// The two flags reach the target as the offerer mark on each description and as the answer flag,
// and whatever the target returns is what ApplyRemoteSdp returns.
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
    // With the target refusing, the list is still delivered (offerer is now false) and -1 comes
    // back.
    t.result = -1;
    EXPECT_EQ(bridge.ApplyRemoteSdp(body, false, false), -1);
    EXPECT_FALSE(t.remote[0].offerer);
    EXPECT_EQ(bridge.ApplyRemoteSdp("garbage", false, false), -1);
}

}  // namespace

namespace {

// A target that publishes, like the media manager, and counts how often it is entered.
struct PublishingTarget : FakeTarget {
    // Holds the callback the bridge installs; Publish calls it without checking, so it must be
    // callable whenever Publish runs.
    LocalDescriptionsListener listener;
    // Counts GetLocalDescriptions calls, so the test can show that the bridge works from published
    // lists instead of asking.
    int gets = 0;
    std::vector<CMediaDes> GetLocalDescriptions() override {
        ++gets;
        return local;
    }
    // Hands the current list to a newly set listener at once.
    void SetLocalDescriptionsListener(LocalDescriptionsListener l) override {
        listener = std::move(l);
        if (listener) {
            listener(local);
        }
    }
    // Replaces the list with one sendrecv PCMU stream on the given port and pushes it to the
    // listener.
    void Publish(int port) {
        local.assign(1, CMediaDes());
        local[0].address = 0x0100007f;
        local[0].port = static_cast<std::uint16_t>(port);
        local[0].direction = e_dir_sendrecv;
        local[0].audioCodecs = {{e_codec_pcmu, 20, 0}};
        listener(local);
    }
};

// Each LocalSdp reflects the latest Publish (17010, then 17012) while gets stays 0; only
// LocalSdpUsed enters the target, and a repeated call does not enter it again.
TEST(CSdpMediaBridge, LocalSdpEncodesWhatWasPublishedWithoutEnteringTheTarget) {
    auto target = std::make_unique<PublishingTarget>();
    auto bridge = std::make_unique<CSdpMediaBridge>(*target);
    EXPECT_TRUE(bridge->LocalSdp(ISipMedia::e_sendrecv).empty()) << "nothing published yet";
    target->Publish(17010);
    EXPECT_NE(bridge->LocalSdp(ISipMedia::e_sendrecv).find("m=audio 17010 RTP/AVP 0"), std::string::npos);
    target->Publish(17012);
    EXPECT_NE(bridge->LocalSdp(ISipMedia::e_sendonly).find("m=audio 17012 RTP/AVP 0"), std::string::npos);
    EXPECT_EQ(target->gets, 0);
    // Once the body went out, the target hears it once (it activates what it offered).
    bridge->LocalSdpUsed();
    bridge->LocalSdpUsed();
    EXPECT_EQ(target->gets, 1);
    // Either may go first: a target that outlives the bridge may still publish.
    bridge.reset();
    target->Publish(17014);
    // A new bridge on the same target, then the target destroyed before the bridge: the reverse
    // order must also end without fault.
    bridge = std::make_unique<CSdpMediaBridge>(*target);
    target.reset();
    bridge.reset();
}

}  // namespace
