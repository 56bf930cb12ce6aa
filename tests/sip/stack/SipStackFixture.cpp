// Loop-network fixture for the user agent.
#include "tests/sip/stack/SipStackFixture.h"

#include <cstdlib>

#include "app/Log.h"

// Puts a recording server and the user agent on one loop network with a test clock and no timer
// thread, so time moves only through Advance; setting SIPSTACK_TEST_LOG to a path also opens a log
// there.
SipStackFixture::SipStackFixture() {
    if (const char* log = std::getenv("SIPSTACK_TEST_LOG")) {
        OpenTalkLog(log);
    }
    server = net.CreateTransport();
    std::string error;
    // The server only stores each datagram's text in atServer; nothing is decoded until
    // TakeAtServer.
    EXPECT_TRUE(server->Start(
        {kLoopback, kServerPort}, [this](std::string_view d, const SipAddress&) { atServer.emplace_back(d); },
        error));
    SipControlOptions o;
    o.transport = net.CreateTransport();
    o.clock = &clock;
    o.timerThread = false;
    o.scramble = SipWireScramble(0);
    ua = std::make_unique<SIP_Control>(std::move(o));
    ua->SetNotifySink([this](const SNotifyMsg& m) {
        events.push_back(m);
        return 0;
    });
    ua->SetAccount("alice", "alicepw", "");
    ua->SetServerAddress(kLoopback, kServerPort);
    ua->SetListenAddress(kPhonePort, kLoopback);
    // T1 = 500 ms gives the 0, 0.5, 1.5, 3.5 s REGISTER retransmissions the registration tests
    // count.
    ua->SetT1(500);
    EXPECT_TRUE(ua->StartModule());
}

SipStackFixture::~SipStackFixture() {
    // The module is stopped before the user agent it belongs to is destroyed.
    ua->StopModule();
    ua.reset();
}

void SipStackFixture::Advance(int ms) {
    // The loop moves in whole ticks while t < ms, so an ms that is not a multiple of kTickMs
    // rounds up to the next tick.
    for (int t = 0; t < ms; t += CRetransManager::kTickMs) {
        clock.Advance(CRetransManager::kTickMs);
        ua->PollTimers();
        net.Pump();
    }
}

std::vector<SeenMessage> SipStackFixture::TakeAtServer() {
    // Pumping first delivers anything still queued; clearing afterwards makes each message taken
    // exactly once.
    net.Pump();
    std::vector<SeenMessage> out;
    for (const auto& text : atServer) {
        SeenMessage m = SeenMessage::Decode(text);
        EXPECT_TRUE(m.decoded) << "the codec refuses what the stack sent:\n" << text;
        if (m.decoded) {
            out.push_back(m);
        }
    }
    atServer.clear();
    return out;
}

SeenMessage SipStackFixture::Expect(const std::string& what) {
    auto all = TakeAtServer();
    std::vector<SeenMessage> hits;
    for (auto& m : all) {
        // Responses match by status as text (for example "401"), requests by method.
        if ((m.isResponse ? std::to_string(m.status) : m.method) == what) {
            hits.push_back(m);
        }
    }
    EXPECT_EQ(hits.size(), 1u) << "expected one " << what << ", got " << hits.size() << " of " << all.size();
    // Any count other than one fails the test, but the first hit (or an empty message) is still
    // returned.
    return hits.empty() ? SeenMessage{} : hits.front();
}

void SipStackFixture::FromServer(const std::string& text) {
    server->SendTo(text, {kLoopback, kPhonePort});
    net.Pump();
}

void SipStackFixture::FromAddress(const SipAddress& from, const std::string& text) {
    // A short-lived transport bound to from, with no receive handler, makes the message arrive
    // from another source address.
    auto other = net.CreateTransport();
    std::string error;
    other->Start(from, nullptr, error);
    other->SendTo(text, {kLoopback, kPhonePort});
    net.Pump();
}

std::vector<int> SipStackFixture::EventTypes() const {
    std::vector<int> t;
    for (const auto& e : events) {
        t.push_back(e.type);
    }
    return t;
}

std::string SipStackFixture::Respond(const SeenMessage& req, int status, const std::string& toTag,
                                     const std::string& extraHeaders, const std::string& body) {
    std::string s = "SIP/2.0 " + std::to_string(status) + " X\r\n";
    for (const auto& v : req.vias) {
        s += "Via: " + v + "\r\n";
    }
    s += "From: " + req.from.value + "\r\n";
    // A To tag is added only if the request had none, toTag is non-empty and status exceeds 100; a
    // 401 with "" therefore carries no tag.
    s += "To: " + req.to.value +
         (req.to.tag.empty() && !toTag.empty() && status > 100 ? ";tag=" + toTag : "") + "\r\n";
    s += "Call-ID: " + req.callId + "\r\n";
    s += "CSeq: " + std::to_string(req.cseq) + " " + req.cseqMethod + "\r\n";
    s += extraHeaders;
    if (!body.empty()) {
        s += "Content-Type: application/sdp\r\n";
    }
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

// A challenged registration from start to finish; its 120 s expiry comes from our own Contact.
void SipStackFixture::RegisterOk() {
    ASSERT_GT(ua->Register(), 0);
    ASSERT_EQ(ua->Register(), -1);  // refused while registering
    const SeenMessage reg = Expect("REGISTER");
    FromServer(Respond(reg, 401, "", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"\r\n"));
    ua->SetAuthorize(true);
    ua->Register();
    ua->SetAuthorize(false);
    const SeenMessage reg2 = Expect("REGISTER");
    FromServer(Respond(reg2, 200, "", "Contact: <sip:alice@127.0.0.1:15070>;expires=120\r\n"));
    ASSERT_TRUE(ua->IsRegistered());
    ClearEvents();
}
