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
