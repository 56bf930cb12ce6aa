// The call logic over the real SIP stack (loop network, hand-driven clock) while the registration
// refreshes: between the registrar's challenge to the refresh and the 200 to our answer, a call
// that comes in rings and is answered, and a dial places its call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dial/DialAdapters.h"
#include "core/dial/DialController.h"
#include "tests/core/dial/DialFakes.h"
#include "tests/sip/stack/SipStackFixture.h"
#include "tests/support/PeerProcess.h"

namespace {

const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 17000 RTP/AVP 0\r\n"
    "a=sendrecv\r\n";

std::string IncomingInvite() {
    const std::string body = kSdp;
    return "INVITE sip:alice@127.0.0.1:15070 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKin1\r\n"
           "From: <sip:13900000001@127.0.0.1>;tag=peer1\r\nTo: <sip:alice@127.0.0.1>\r\n"
           "Call-ID: in-during-refresh\r\nCSeq: 1 INVITE\r\nContact: <sip:13900000001@127.0.0.9:5060>\r\n"
           "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class DialDuringRefresh : public SipStackFixture {
protected:
    DialDuringRefresh()
        : history(dir.File("Hist.dat")),
          dialSip(*ua),
          dial(dialSip, media, web, host, history, [this](int token) { posted.push_back(token); }) {
        dial.Start();
    }

    // Registered, then the refresh is sent and the registrar challenges it: the stack's state is
    // none until the UI answers with credentials.
    void RefreshChallenged() {
        RegisterOk();
        ua->ResetRegisterState();
        ASSERT_GT(ua->Register(), 0);
        const SeenMessage refresh = Expect("REGISTER");
        FromServer(Respond(refresh, 401, "",
                           "WWW-Authenticate: Digest realm=\"r\", nonce=\"n2\", qop=\"auth\"\r\n"));
        ASSERT_EQ(ua->GetRegisterState(), 0);
        ClearEvents();
    }
    void FinishAudio() { FinishLocalAudio(media, posted, dial); }

    testsupport::TempDir dir;
    FakeMedia media;
    FakeWeb web;
    FakeHost host;
    CallHistory history;
    SipControlDialSip dialSip;
    std::vector<int> posted;
    DialController dial;
};

TEST_F(DialDuringRefresh, AnIncomingCallRingsAndIsAnswered) {
    RefreshChallenged();
    FromServer(IncomingInvite());
    Expect("180");
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming}));
    // What the event pump does with the event.
    dial.AddCall({events[0].lineId, events[0].text});
    dial.OnIncomingCall();
    EXPECT_TRUE(TakeAtServer().empty()) << "no refusal";
    EXPECT_EQ(host.status, "13900000001 来电");
    EXPECT_EQ(host.LastSound(), "program 204 loop");
    dial.OnDial();  // the user answers
    FinishAudio();
    const SeenMessage ok = Expect("200");
    EXPECT_EQ(ok.callId, "in-during-refresh");
}

TEST_F(DialDuringRefresh, ADialPlacesTheCall) {
    RefreshChallenged();
    host.number = "10099";
    dial.OnDial();
    FinishAudio();
    const SeenMessage invite = Expect("INVITE");
    EXPECT_EQ(invite.requestUri, "sip:10099@127.0.0.1:15060");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, SNotifyMsg::e_call_outgoing);
}

}  // namespace
