// Registration against a scripted server: digest with qop, refresh, deregistration, 888, 423.
#include <gtest/gtest.h>

#include "sip/stack/SipDigest.h"
#include "tests/sip/stack/SipStackFixture.h"

namespace {

class SipRegistration : public SipStackFixture {};

TEST_F(SipRegistration, ChallengeIsAnsweredWithQopAndNoToTag) {
    ASSERT_GT(ua->Register(), 0);
    EXPECT_EQ(ua->Register(), -1);
    const SeenMessage first = Expect("REGISTER");
    EXPECT_EQ(first.requestUri, "sip:127.0.0.1:15060");
    EXPECT_EQ(first.expires, 360);
    FromServer(
        Respond(first, 401, "t401",
                "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", opaque=\"op\"\r\n"));
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_reg_fail}));
    EXPECT_EQ(events[0].code, 401);

    ua->SetAuthorize(true);
    ua->Register();
    ua->SetAuthorize(false);
    const auto all = TakeAtServer();
    ASSERT_EQ(all.size(), 1u);
    const SeenMessage second = all[0];
    EXPECT_TRUE(second.to.tag.empty()) << "a REGISTER outside a dialog carries no To tag";
    EXPECT_EQ(second.callId, first.callId);
    EXPECT_EQ(second.from.tag, first.from.tag);
    EXPECT_GT(second.cseq, first.cseq);
    EXPECT_NE(second.topViaBranch, first.topViaBranch);
}

TEST_F(SipRegistration, AuthorizationVerifiesAndRefreshKeepsTheDialogIdentifiers) {
    ASSERT_GT(ua->Register(), 0);
    const SeenMessage first = Expect("REGISTER");
    FromServer(
        Respond(first, 401, "", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"\r\n"));
    ua->SetAuthorize(true);
    ua->Register();
    ua->SetAuthorize(false);
    net.Pump();
    ASSERT_EQ(atServer.size(), 1u);
    const std::string raw = atServer[0];
    const SeenMessage second = Expect("REGISTER");
    // Recompute the response from the header's own fields.
    const auto pos = raw.find("Authorization: ");
    ASSERT_NE(pos, std::string::npos);
    const std::string header = raw.substr(pos, raw.find("\r\n", pos) - pos);
    auto field = [&](const std::string& name) {
        const auto p = header.find(name + "=");
        if (p == std::string::npos) {
            return std::string();
        }
        auto start = p + name.size() + 1;
        if (header[start] == '"') {
            ++start;
            return header.substr(start, header.find('"', start) - start);
        }
        return header.substr(start, header.find(',', start) - start);
    };
    EXPECT_EQ(field("uri"), "sip:127.0.0.1:15060");
    EXPECT_EQ(field("qop"), "auth");
    EXPECT_EQ(field("nc"), "00000001");
    DigestChallenge c;
    c.realm = "r";
    c.nonce = "n1";
    c.qop = "auth";
    const auto expected =
        ComputeDigestAnswer(c, "alice", "alicepw", "REGISTER", field("uri"), 1, field("cnonce"));
    EXPECT_EQ(field("response"), expected.response);

    FromServer(Respond(second, 200, "", "Contact: <sip:alice@127.0.0.1:15070>;expires=120\r\n"));
    EXPECT_TRUE(ua->IsRegistered());
    EXPECT_EQ(ua->GetExpires(), 120);
    EXPECT_EQ(events.back().type, SNotifyMsg::e_reg_ok);

    // Refresh: same Call-ID and From tag, higher CSeq, fresh branch, no credentials.
    ua->ResetRegisterState();
    ASSERT_GT(ua->Register(), 0);
    net.Pump();
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].find("Authorization"), std::string::npos);
    const SeenMessage refresh = Expect("REGISTER");
    EXPECT_EQ(refresh.callId, second.callId);
    EXPECT_EQ(refresh.from.tag, second.from.tag);
    EXPECT_GT(refresh.cseq, second.cseq);
    EXPECT_NE(refresh.topViaBranch, second.topViaBranch);
    FromServer(Respond(refresh, 200));
    EXPECT_EQ(ua->GetExpires(), 120) << "a 2xx without Expires keeps the expiry that was sent";

    // Deregistration, then a new Call-ID next time.
    ASSERT_GT(ua->Deregister(), 0);
    const SeenMessage dereg = Expect("REGISTER");
    EXPECT_EQ(dereg.expires, 0);
    FromServer(Respond(dereg, 200));
    EXPECT_EQ(events.back().type, SNotifyMsg::e_unreg_ok);
    EXPECT_FALSE(ua->IsRegistered());
    ua->Register();
    const SeenMessage again = Expect("REGISTER");
    EXPECT_NE(again.callId, second.callId);
    EXPECT_NE(again.from.tag, second.from.tag);
}

TEST_F(SipRegistration, UnansweredRegisterGives888AfterFourSends) {
    ua->Register();
    Advance(3500);
    EXPECT_EQ(TakeAtServer().size(), 4u);  // 0, 0.5, 1.5, 3.5 s with T1 = 500 ms
    EXPECT_TRUE(events.empty());
    Advance(100);
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_reg_fail}));
    EXPECT_EQ(events[0].code, SNotifyMsg::e_code_register_timeout);
    EXPECT_EQ(ua->GetRegisterState(), 2) << "registering until the UI resets it";
    ua->ResetRegisterState();
    EXPECT_EQ(ua->GetRegisterState(), 0);
}

TEST_F(SipRegistration, IntervalTooBriefAndLateAnswers) {
    ua->Register();
    const SeenMessage r1 = Expect("REGISTER");
    FromServer(Respond(r1, 423, "", "Min-Expires: 600\r\n"));
    EXPECT_EQ(ua->GetMinExpires(), 600);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].type, SNotifyMsg::e_reg_fail);
    EXPECT_EQ(events[0].code, 423);
    // The UI copies the minimum and registers again.
    ua->SetExpires(ua->GetMinExpires());
    ua->Register();
    const SeenMessage r2 = Expect("REGISTER");
    EXPECT_EQ(r2.expires, 600);
    ua->ResetRegisterState();
    ua->Register();
    const SeenMessage r3 = Expect("REGISTER");
    // A late error answer to an older REGISTER is ignored.
    ClearEvents();
    FromServer(Respond(r1, 500));
    EXPECT_TRUE(events.empty());
    FromServer(Respond(r3, 200, "", "Expires: 600\r\n"));
    EXPECT_TRUE(ua->IsRegistered());
}

// A registrar's 2xx lists every binding of the account, each with its own expiry: ours is the one
// at our address (15070). Another device's, or one an earlier run left behind, may come first,
// on the same line or another; its expiry is not ours.
struct GrantCase {
    const char* what;
    const char* headers;  // the 2xx's Contact and Expires lines
    int granted;          // the expiry the client takes, and the next REGISTER asks for
};

constexpr const char* kChallenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"\r\n";

const GrantCase kGrantCases[] = {
    {"ours first",
     "Contact: <sip:alice@127.0.0.1:15070>;expires=333, <sip:alice@127.0.0.1:25148>;expires=294\r\n", 333},
    {"ours second",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294, <sip:alice@127.0.0.1:15070>;expires=333\r\n", 333},
    {"ours alone", "Contact: <sip:alice@127.0.0.1:15070>;expires=333\r\n", 333},
    {"ours on the second line",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294\r\nContact: "
     "<sip:alice@127.0.0.1:15070>;expires=333\r\n",
     333},
    {"ours on the first line",
     "Contact: <sip:alice@127.0.0.1:15070>;expires=333\r\nm: <sip:alice@127.0.0.1:25148>;expires=294\r\n",
     333},
    {"ours on a folded line",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294,\r\n <sip:alice@127.0.0.1:15070>;expires=333\r\n",
     333},
    {"ours beats the Expires header",
     "Expires: 200\r\nContact: <sip:alice@127.0.0.1:25148>;expires=294, "
     "<sip:alice@127.0.0.1:15070>;expires=333\r\n",
     333},
    {"ours bare, with an upper-case scheme",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294, SIP:alice@127.0.0.1:15070 ;expires=333\r\n", 333},
    {"absent, with Expires", "Contact: <sip:alice@127.0.0.1:25148>;expires=294\r\nExpires: 200\r\n", 200},
    {"absent, no Expires", "Contact: <sip:alice@127.0.0.1:25148>;expires=294\r\n", 360},
    {"another user at our address", "Contact: <sip:Alice@127.0.0.1:15070>;expires=294\r\nExpires: 200\r\n",
     200},
    {"our address without the port", "Contact: <sip:alice@127.0.0.1>;expires=294\r\n", 360},
    {"ours without expires, with Expires",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294, <sip:alice@127.0.0.1:15070>\r\nExpires: 200\r\n",
     200},
    {"ours without expires, no Expires",
     "Contact: <sip:alice@127.0.0.1:25148>;expires=294, <sip:alice@127.0.0.1:15070>\r\n", 360},
    {"no Contact, with Expires", "Expires: 200\r\n", 200},
    {"no Contact, no Expires", "", 360},
};

TEST_F(SipRegistration, TheExpiryOfA2xxIsTheOneOfOurOwnContact) {
    for (const bool challenged : {false, true}) {
        for (const GrantCase& c : kGrantCases) {
            SCOPED_TRACE(std::string(c.what) + (challenged ? ", after a challenge" : ", unchallenged"));
            ua->SetRegistered(false);
            ua->SetExpires(360);
            TakeAtServer();
            ASSERT_GT(ua->Register(), 0);
            SeenMessage reg = Expect("REGISTER");
            if (challenged) {
                FromServer(Respond(reg, 401, "", kChallenge));
                ua->SetAuthorize(true);
                ua->Register();
                ua->SetAuthorize(false);
                reg = Expect("REGISTER");
            }
            ClearEvents();
            FromServer(Respond(reg, 200, "", c.headers));
            EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_reg_ok}));
            EXPECT_EQ(ua->GetExpires(), c.granted);
            // The refresh, challenged as a registrar challenges each REGISTER: its answer asks
            // for that expiry, and its 2xx (the same list) keeps it.
            ua->ResetRegisterState();
            ASSERT_GT(ua->Register(), 0);
            FromServer(Respond(Expect("REGISTER"), 401, "", kChallenge));
            ua->SetAuthorize(true);
            ua->Register();
            ua->SetAuthorize(false);
            const SeenMessage refresh = Expect("REGISTER");
            EXPECT_EQ(refresh.expires, c.granted);
            FromServer(Respond(refresh, 200, "", c.headers));
            EXPECT_EQ(ua->GetExpires(), c.granted);
        }
    }
}

// The binding a quit left behind is listed first while it runs out: each refresh still asks for
// the whole expiry, so the refresh period does not shrink with it.
TEST_F(SipRegistration, ALeftoverBindingListedFirstDoesNotShrinkTheExpiry) {
    ASSERT_GT(ua->Register(), 0);
    SeenMessage reg = Expect("REGISTER");
    FromServer(Respond(reg, 401, "", kChallenge));
    for (int remaining = 294, round = 0; round < 6; remaining -= 51, ++round) {
        ua->SetAuthorize(true);
        ua->Register();
        ua->SetAuthorize(false);
        reg = Expect("REGISTER");
        EXPECT_EQ(reg.expires, 360) << "round " << round;
        FromServer(Respond(reg, 200, "",
                           "Contact: <sip:alice@127.0.0.1:25148>;expires=" + std::to_string(remaining) +
                               ", <sip:alice@127.0.0.1:15070>;expires=" + std::to_string(*reg.expires) +
                               "\r\n"));
        ASSERT_TRUE(ua->IsRegistered());
        EXPECT_EQ(ua->GetExpires(), 360) << "round " << round;
        // The refresh, challenged as a registrar challenges each REGISTER.
        ua->ResetRegisterState();
        ASSERT_GT(ua->Register(), 0);
        FromServer(Respond(Expect("REGISTER"), 401, "", kChallenge));
    }
}

// The exit while a refresh is on its way (sent, or challenged and not yet answered): the binding it
// refreshes still stands at the registrar and is withdrawn; the refresh is given up, and its late
// answers neither register again nor end the deregistration.
TEST_F(SipRegistration, ADeregistrationDuringARefreshGivesItUpAndWithdrawsTheBinding) {
    for (const bool challenged : {false, true}) {
        SCOPED_TRACE(challenged ? "the refresh challenged" : "the refresh sent");
        RegisterOk();
        ua->ResetRegisterState();
        ASSERT_GT(ua->Register(), 0);
        const SeenMessage refresh = Expect("REGISTER");
        if (challenged) {
            FromServer(Respond(refresh, 401, "", kChallenge));
            ASSERT_EQ(ua->GetRegisterState(), 0);
        }
        ClearEvents();
        ASSERT_GT(ua->Deregister(), 0);
        const SeenMessage dereg = Expect("REGISTER");
        EXPECT_EQ(dereg.expires, 0);
        EXPECT_EQ(dereg.callId, refresh.callId);
        EXPECT_GT(dereg.cseq, refresh.cseq);
        FromServer(Respond(refresh, challenged ? 500 : 200, "", "Expires: 360\r\n"));
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(ua->GetRegisterState(), 3);
        Advance(600);  // the refresh is not sent again; the deregistration is
        for (const SeenMessage& m : TakeAtServer()) {
            EXPECT_EQ(m.cseq, dereg.cseq);
        }
        FromServer(Respond(dereg, 200));
        EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_unreg_ok}));
        EXPECT_EQ(ua->GetRegisterState(), 0);
        EXPECT_EQ(ua->Deregister(), -1) << "nothing left to withdraw";
        ua->SetRegistered(false);
    }
}

// A 2xx to the refresh was on its way when the module stopped to listen on another port: the
// registration it confirmed is withdrawn by hand, and the restarted module's REGISTER is a new
// one from the new address (a refresh would repeat the old Contact), whose 2xx registers again.
TEST_F(SipRegistration, AWithdrawnRegistrationIsFollowedByARegisterFromTheNewAddress) {
    constexpr std::uint16_t kNewPort = kPhonePort + 1;
    RegisterOk();
    ua->ResetRegisterState();
    ASSERT_GT(ua->Register(), 0);
    const SeenMessage refresh = Expect("REGISTER");
    FromServer(Respond(refresh, 200, "", "Expires: 120\r\n"));
    ASSERT_EQ(ua->GetRegisterState(), 1);
    ua->StopModule();
    ua->SetListenAddress(kNewPort, kLoopback);
    ua->SetRegistered(false);
    EXPECT_FALSE(ua->IsRegistered());
    ASSERT_TRUE(ua->StartModule());
    ua->ResetRegisterState();
    ASSERT_GT(ua->Register(), 0);
    net.Pump();
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_NE(atServer[0].find("Contact: sip:alice@127.0.0.1:" + std::to_string(kNewPort) + "\r\n"),
              std::string::npos)
        << atServer[0];
    const SeenMessage fresh = Expect("REGISTER");
    EXPECT_EQ(fresh.callId, refresh.callId);
    EXPECT_GT(fresh.cseq, refresh.cseq);
    ClearEvents();
    server->SendTo(Respond(fresh, 200, "", "Expires: 120\r\n"), {kLoopback, kNewPort});
    net.Pump();
    EXPECT_TRUE(ua->IsRegistered());
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_reg_ok}));
}

}  // namespace
