// The stack never enters the media side with its state lock held: a media target behind the
// SDP bridge checks, on every call, that the thread calling it does not hold the stack's lock,
// through an incoming call, an outgoing call with early media, re-INVITEs (accepted and
// refused) and a hold. The target's answers still decide 488 or 200, the 200 carries what the
// target negotiated, and events reach the sink only after the target has the SDP they report.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sdp/CSdpMediaBridge.h"
#include "tests/sip/stack/SipStackFixture.h"

namespace {

std::string Sdp(int port, const std::string& payloads, const std::string& direction = "a=sendrecv") {
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.9\r\ns=-\r\nc=IN IP4 127.0.0.9\r\nt=0 0\r\nm=audio " +
           std::to_string(port) + " RTP/AVP " + payloads + "\r\n" + direction + "\r\n";
}

std::string Request(const std::string& method, const std::string& callId, int cseq, const std::string& toTag,
                    const std::string& body) {
    std::string s = method + " sip:alice@127.0.0.1:15070 SIP/2.0\r\n";
    s += "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bK" + method + std::to_string(cseq) + "\r\n";
    s += "From: <sip:bob@127.0.0.1>;tag=peer1\r\n";
    s += "To: <sip:alice@127.0.0.1>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n";
    s += "Call-ID: " + callId + "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    s += "Contact: <sip:bob@127.0.0.9:5060>\r\n";
    if (!body.empty()) {
        s += "Content-Type: application/sdp\r\n";
    }
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

// Stands in for the media manager: answers with the first codec the peer listed, publishes its
// local description after every change, and notes each call made with the stack's lock held.
class LockCheckingTarget : public ISipMediaTarget {
public:
    explicit LockCheckingTarget(const SIP_Control*& stack) : stack_(stack) {
        local_.kind = e_media_audio;
        local_.direction = e_dir_sendrecv;
        local_.address = htonl(0x7f000001);
        local_.port = 17000;
        local_.audioCodecs = {{e_codec_g729, 20, 18}, {e_codec_pcmu, 20, 0}, {e_codec_pcma, 20, 8}};
    }

    std::vector<CMediaDes> GetLocalDescriptions() override {
        Check("GetLocalDescriptions");
        std::lock_guard<std::mutex> hold(lock_);
        return {local_};
    }
    int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) override {
        Check("SetRemoteDescriptions");
        LocalDescriptionsListener listener;
        std::vector<CMediaDes> published;
        {
            std::lock_guard<std::mutex> hold(lock_);
            remotes_.push_back(list.front());
            answers_.push_back(isAnswer);
            if (refuse_) {
                return -1;
            }
            local_.audioCodecs.assign(1, list.front().audioCodecs.front());
            listener = listener_;
            published = {local_};
        }
        if (listener) {
            listener(published);
        }
        return 0;
    }
    void SetLocalDescriptionsListener(LocalDescriptionsListener listener) override {
        Check("SetLocalDescriptionsListener");
        std::vector<CMediaDes> published;
        {
            std::lock_guard<std::mutex> hold(lock_);
            listener_ = listener;
            published = {local_};
        }
        if (listener) {
            listener(published);
        }
    }

    void Refuse(bool refuse) {
        std::lock_guard<std::mutex> hold(lock_);
        refuse_ = refuse;
    }
    // How many SDPs reached the target, and the direction and answer flag of the last one.
    size_t RemoteCount() {
        std::lock_guard<std::mutex> hold(lock_);
        return remotes_.size();
    }
    int LastRemoteDirection() {
        std::lock_guard<std::mutex> hold(lock_);
        return remotes_.empty() ? -1 : remotes_.back().direction;
    }
    bool LastWasAnswer() {
        std::lock_guard<std::mutex> hold(lock_);
        return !answers_.empty() && answers_.back();
    }
    int Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    std::vector<std::string> Violations() {
        std::lock_guard<std::mutex> hold(lock_);
        return violations_;
    }

private:
    void Check(const char* what) {
        const bool held = stack_ && stack_->StateLockHeldByThisThread();
        std::lock_guard<std::mutex> hold(lock_);
        ++calls_;
        if (held) {
            violations_.push_back(what);
        }
    }

    const SIP_Control*& stack_;
    std::mutex lock_;
    CMediaDes local_;
    LocalDescriptionsListener listener_;
    std::vector<CMediaDes> remotes_;
    std::vector<bool> answers_;
    bool refuse_ = false;
    int calls_ = 0;
    std::vector<std::string> violations_;
};

class SipMediaLock : public SipStackFixture {
protected:
    SipMediaLock() {
        stack_ = ua.get();
        ua->SetMedia(&bridge_);
        // Every event: how many SDPs the media had when it left, and that it left unlocked.
        ua->SetNotifySink([this](const SNotifyMsg& m) {
            EXPECT_FALSE(ua->StateLockHeldByThisThread()) << "event " << m.type << " left under the lock";
            events.push_back(m);
            sdpsAtEvent_.emplace_back(m.type, target_.RemoteCount());
            return 0;
        });
    }
    ~SipMediaLock() override {
        ua->SetMedia(nullptr);
        EXPECT_EQ(target_.Violations(), std::vector<std::string>{})
            << "the media target was entered with the stack's lock held";
    }
    size_t SdpsAtLastEvent(int type) const {
        for (auto it = sdpsAtEvent_.rbegin(); it != sdpsAtEvent_.rend(); ++it) {
            if (it->first == type) {
                return it->second;
            }
        }
        ADD_FAILURE() << "no event " << type;
        return 0;
    }

    const SIP_Control* stack_ = nullptr;
    LockCheckingTarget target_{stack_};
    CSdpMediaBridge bridge_{target_};
    std::vector<std::pair<int, size_t>> sdpsAtEvent_;  // {event type, SDPs the target had}
};

TEST_F(SipMediaLock, IncomingCallReInvitesAndHold) {
    RegisterOk();
    // The offer lists PCMA first: the answer carries what the target chose from it.
    FromServer(Request("INVITE", "lk-1", 1, "", Sdp(20000, "8 0")));
    const SeenMessage ring = Expect("180");
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming}));
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_incoming), 1u);
    EXPECT_FALSE(target_.LastWasAnswer());
    EXPECT_EQ(ua->AcceptCall(1), 0);
    const SeenMessage ok = Expect("200");
    EXPECT_NE(ok.body.find("m=audio 17000 RTP/AVP 8\r\n"), std::string::npos) << ok.body;
    // An ACK with SDP: e_call_modify, then connected and acked, all after the media has it.
    FromServer(Request("ACK", "lk-1", 1, ring.to.tag, Sdp(20002, "8")));
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming, SNotifyMsg::e_call_modify,
                                              SNotifyMsg::e_call_connected, SNotifyMsg::e_call_acked}));
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_connected), 2u);
    EXPECT_TRUE(target_.LastWasAnswer());

    // The peer's re-INVITE moves to PCMU: the 200 carries what the target negotiated for it
    // (a description published before the offer would still say PCMA).
    ClearEvents();
    FromServer(Request("INVITE", "lk-1", 2, ring.to.tag, Sdp(20004, "0 8")));
    const SeenMessage reOk = Expect("200");
    EXPECT_NE(reOk.body.find("m=audio 17000 RTP/AVP 0\r\n"), std::string::npos) << reOk.body;
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_modify}));
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_modify), 3u);
    FromServer(Request("ACK", "lk-1", 2, ring.to.tag, ""));

    // Our hold: the re-INVITE offers sendonly from the published description; the answer
    // reaches the target before e_call_modify.
    ClearEvents();
    EXPECT_EQ(ua->HoldCall(true, 1), 0);
    const SeenMessage hold = Expect("INVITE");
    EXPECT_NE(hold.body.find("a=sendonly"), std::string::npos) << hold.body;
    FromServer(SipStackFixture::Respond(hold, 200, "", "", Sdp(20004, "0", "a=recvonly")));
    Expect("ACK");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_modify}));
    EXPECT_EQ(target_.LastRemoteDirection(), e_dir_inactive) << "while we hold, nothing of ours goes out";
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_modify), 4u);

    // A re-INVITE the target refuses gets 488 and no event.
    ClearEvents();
    target_.Refuse(true);
    FromServer(Request("INVITE", "lk-1", 3, ring.to.tag, Sdp(20006, "0")));
    Expect("488");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(target_.RemoteCount(), 5u);
    EXPECT_GE(target_.Calls(), 6);
}

TEST_F(SipMediaLock, OutgoingCallWithEarlyMedia) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    EXPECT_EQ(ua->StartCall(), 0);
    const SeenMessage invite = Expect("INVITE");
    EXPECT_NE(invite.body.find("m=audio 17000 RTP/AVP 18 0 8\r\n"), std::string::npos) << invite.body;
    FromServer(SipStackFixture::Respond(invite, 183, "callee", "", Sdp(20010, "0")));
    FromServer(SipStackFixture::Respond(invite, 200, "callee", "Contact: <sip:bob@127.0.0.9:5070>\r\n",
                                        Sdp(20010, "0")));
    Expect("ACK");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_outgoing, SNotifyMsg::e_call_ringing,
                                              SNotifyMsg::e_call_early_media, SNotifyMsg::e_call_connected}));
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_early_media), 1u);
    EXPECT_EQ(SdpsAtLastEvent(SNotifyMsg::e_call_connected), 2u)
        << "connected before the media had the answer";
    EXPECT_TRUE(target_.LastWasAnswer());
    // Offers the target refuses, in an UPDATE and in an INFO, get 488 and no event.
    target_.Refuse(true);
    ClearEvents();
    FromServer(Request("UPDATE", invite.callId, 7, "", Sdp(20012, "0")));
    Expect("488");
    FromServer(Request("INFO", invite.callId, 8, "", Sdp(20012, "0")));
    Expect("488");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(target_.RemoteCount(), 4u);
}

}  // namespace
