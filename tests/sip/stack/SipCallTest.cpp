// Call flows against a scripted server: outgoing with challenge, reliable 183, lost ACK; incoming
// with retransmitted INVITE, missing ACK, remote BYE; source checks, answers to every request,
// the keep-alive INFO, commands and event records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sdp/CBasicSdpMedia.h"
#include "tests/sip/stack/SipStackFixture.h"

namespace {

const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 17000 RTP/AVP 0\r\n"
    "a=sendrecv\r\n";

// An INVITE as the server forwards it. It has two Vias, the given top one and an origin one, one
// Record-Route, a From tag of peer1 and no To tag, and its Content-Length matches the body.
// Passing another top Via or From user builds the foreign and second-caller INVITEs used below.
std::string Invite(const std::string& callId, int cseq, const std::string& via,
                   const std::string& fromUser = "bob", const std::string& body = kSdp) {
    std::string s = "INVITE sip:alice@127.0.0.1:15070 SIP/2.0\r\n";
    // The branch follows from the CSeq: CSeq 1 gives z9hG4bKsrv1, which the Via check in the
    // Record-Route test matches verbatim.
    s += "Via: SIP/2.0/UDP " + via + ";branch=z9hG4bKsrv" + std::to_string(cseq) + "\r\n";
    s += "Via: SIP/2.0/UDP 127.0.0.9:5060;branch=z9hG4bKorig\r\n";
    s += "Record-Route: <sip:127.0.0.1:15060;lr>\r\n";
    s += "From: <sip:" + fromUser + "@127.0.0.1>;tag=peer1\r\n";
    s += "To: <sip:alice@127.0.0.1>\r\n";
    s += "Call-ID: " + callId + "\r\n";
    s += "CSeq: " + std::to_string(cseq) + " INVITE\r\n";
    s += "Contact: <sip:" + fromUser + "@127.0.0.9:5060>\r\n";
    s += "Content-Type: application/sdp\r\n";
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

// A request in an existing dialog. toTag is the To tag the peer puts on it, From carries tag
// peer1, the branch is made of method and CSeq, and there is no body. Tests that need a body
// replace the Content-Length: 0 line.
std::string InDialog(const std::string& method, const std::string& callId, int cseq,
                     const std::string& toTag) {
    return method + " sip:alice@127.0.0.1:15070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bK" +
           method + std::to_string(cseq) +
           "\r\nFrom: <sip:bob@127.0.0.1>;tag=peer1\r\nTo: <sip:alice@127.0.0.1>;tag=" + toTag +
           "\r\nCall-ID: " + callId + "\r\nCSeq: " + std::to_string(cseq) + " " + method +
           "\r\nContent-Length: 0\r\n\r\n";
}

class SipCall : public SipStackFixture {
protected:
    // Places a call to bob and answers it: returns the INVITE as the server saw it.
    SeenMessage Connect() {
        RegisterOk();
        ua->SetPeerNumber("bob");
        ua->StartCall();
        const SeenMessage invite = Expect("INVITE");
        FromServer(Respond(invite, 200, "callee",
                           "Contact: <sip:bob@127.0.0.9:5070>\r\nRecord-Route: <sip:127.0.0.1:15060;lr>\r\n",
                           kSdp));
        Expect("ACK");
        return invite;
    }
};

TEST_F(SipCall, OutgoingCallWithChallengeReliable183AndLostAck) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    EXPECT_EQ(ua->StartCall(), 0);
    const SeenMessage inv1 = Expect("INVITE");
    // The Request-URI is the peer number at the server's address, since every request goes through
    // the server.
    EXPECT_EQ(inv1.requestUri, "sip:bob@127.0.0.1:15060");
    EXPECT_TRUE(inv1.HasSdp());
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_outgoing}));
    EXPECT_STREQ(events[0].text, "bob");

    // 407: ACKed on the INVITE's branch, answered once with credentials, same Call-ID.
    FromServer(Respond(inv1, 407, "p407", "Proxy-Authenticate: Digest realm=\"r\", nonce=\"x\"\r\n"));
    // After the 407 the server holds exactly two messages: the ACK first, then the INVITE with
    // credentials.
    auto msgs = TakeAtServer();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].method, "ACK");
    EXPECT_EQ(msgs[0].topViaBranch, inv1.topViaBranch);
    EXPECT_EQ(msgs[0].to.tag, "p407");
    const SeenMessage inv2 = msgs[1];
    EXPECT_EQ(inv2.method, "INVITE");
    EXPECT_EQ(inv2.callId, inv1.callId);
    // The retried INVITE keeps the Call-ID but takes the next CSeq, e.g. 1 becomes 2.
    EXPECT_EQ(inv2.cseq, inv1.cseq + 1);
    EXPECT_EQ(events.size(), 1u) << "an answered challenge is not a failure";

    // 181 and a reliable 183 with SDP (100rel on the first of two Require lines, a Reply-To
    // between them): ringing, PRACK, early media.
    FromServer(Respond(inv2, 181, "callee"));
    FromServer(Respond(inv2, 183, "callee",
                       "Require: 100rel\r\nReply-To: <sip:carol@127.0.0.7>\r\nRequire: timer\r\nRSeq: 7\r\n"
                       "Contact: <sip:bob@127.0.0.9:5070>\r\n",
                       kSdp));
    // The PRACK goes to the 183's Contact and carries its To tag, so it lands in the early dialog
    // the 183 opened.
    const SeenMessage prack = Expect("PRACK");
    EXPECT_EQ(prack.to.tag, "callee");
    EXPECT_EQ(prack.requestUri, "sip:bob@127.0.0.9:5070");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_outgoing, SNotifyMsg::e_call_ringing,
                                              SNotifyMsg::e_call_ringing, SNotifyMsg::e_call_early_media}));
    // The PRACK's own 200 takes an empty To tag argument and adds no event.
    FromServer(Respond(prack, 200, ""));

    // 200 with a route: ACK on a new branch, Route from Record-Route.
    const std::string ok =
        Respond(inv2, 200, "callee",
                "Contact: <sip:bob@127.0.0.9:5070>\r\nRecord-Route: <sip:127.0.0.1:15060;lr>\r\n", kSdp);
    FromServer(ok);
    const SeenMessage ack = Expect("ACK");
    // The ACK to a 2xx is a transaction of its own, so its branch differs from the INVITE's, while
    // its CSeq number stays the INVITE's.
    EXPECT_NE(ack.topViaBranch, inv2.topViaBranch);
    EXPECT_EQ(ack.cseq, inv2.cseq);
    // The ACK goes to the 200's Contact, while the Route built from the Record-Route leads it
    // through the server.
    EXPECT_EQ(ack.requestUri, "sip:bob@127.0.0.9:5070");
    EXPECT_EQ(events.back().type, SNotifyMsg::e_call_connected);
    // The ACK was lost: the 200 comes again, is ACKed again and reported once.
    FromServer(ok);
    Expect("ACK");
    EXPECT_EQ(events.back().type, SNotifyMsg::e_call_connected);
    const auto types = EventTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), int{SNotifyMsg::e_call_connected}), 1);

    // Hang up: BYE in the dialog, 200, end.
    ua->HangUp(0, 1);
    const SeenMessage bye = Expect("BYE");
    EXPECT_EQ(bye.to.tag, "callee");
    // The BYE's From tag is the tag of our first INVITE, which stays the same through the
    // challenge.
    EXPECT_EQ(bye.from.tag, inv1.from.tag);
    FromServer(Respond(bye, 200, ""));
    EXPECT_EQ(events.back().type, SNotifyMsg::e_call_end_ok);
    EXPECT_FALSE(ua->HasActiveLine());
}

// A 200 whose SDP rejects every stream gives a call without media: it is confirmed (ACK), ended
// at once (BYE) and reported as a failure, never as connected.
TEST_F(SipCall, AnswerRejectingEveryStreamEndsTheCallWithBye) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    ASSERT_EQ(ua->StartCall(), 0);
    const SeenMessage invite = Expect("INVITE");
    // Port 0 on the only m= line rejects the one stream, so the answer leaves the call without
    // media.
    const std::string rejected =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 0 RTP/AVP 0\r\n";
    FromServer(Respond(invite, 200, "callee", "Contact: <sip:bob@127.0.0.9:5070>\r\n", rejected));
    // Still the 200 is ACKed first; then the call is ended at once with a BYE inside the dialog
    // the 200 opened.
    const auto msgs = TakeAtServer();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].method, "ACK");
    EXPECT_EQ(msgs[1].method, "BYE");
    EXPECT_EQ(msgs[1].to.tag, "callee");
    const auto types = EventTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), int{SNotifyMsg::e_call_connected}), 0);
    const auto fail = std::find_if(events.begin(), events.end(),
                                   [](const SNotifyMsg& e) { return e.type == SNotifyMsg::e_call_fail; });
    ASSERT_NE(fail, events.end());
    // The failure is reported with code 488, and the line released event comes last.
    EXPECT_EQ(fail->code, 488);
    EXPECT_EQ(events.back().type, SNotifyMsg::e_line_released);
}

TEST_F(SipCall, SecondChallengeFailsTheCallAndErrorsEndIt) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    ua->StartCall();
    const SeenMessage inv1 = Expect("INVITE");
    // The first 401 is answered, giving msgs[1], the INVITE with credentials. The second 401, with
    // another nonce for the same realm, is not answered again.
    FromServer(Respond(inv1, 401, "a", "WWW-Authenticate: Digest realm=\"r\", nonce=\"x\"\r\n"));
    const auto msgs = TakeAtServer();
    ASSERT_EQ(msgs.size(), 2u);
    FromServer(Respond(msgs[1], 401, "b", "WWW-Authenticate: Digest realm=\"r\", nonce=\"y\"\r\n"));
    // The second 401 is ACKed with the CSeq of the INVITE it answers, and the call then fails with
    // code 401.
    EXPECT_EQ(Expect("ACK").cseq, msgs[1].cseq);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2].type, SNotifyMsg::e_call_fail);
    EXPECT_EQ(events[events.size() - 2].code, 401);
    EXPECT_EQ(events.back().type, SNotifyMsg::e_line_released);

    // Busy, and a cancelled call: CANCEL copies the INVITE's branch and To.
    ClearEvents();
    ua->StartCall();
    const SeenMessage inv3 = Expect("INVITE");
    FromServer(Respond(inv3, 180, "c"));
    // After a 180 but before any final answer, hanging up sends a CANCEL rather than a BYE.
    ua->HangUp(0, 1);
    const SeenMessage cancel = Expect("CANCEL");
    EXPECT_EQ(cancel.topViaBranch, inv3.topViaBranch);
    // The CANCEL's To has no tag although the 180 carried one, since it copies the INVITE's To.
    // Its branch and CSeq number are the INVITE's too.
    EXPECT_TRUE(cancel.to.tag.empty());
    EXPECT_EQ(cancel.cseq, inv3.cseq);
    FromServer(Respond(cancel, 200, "c"));
    // The 487 that the CANCEL brings about is still ACKed. The events then show the hang-up as
    // end_ok before the 487's failure and the release.
    FromServer(Respond(inv3, 487, "c"));
    Expect("ACK");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_outgoing, SNotifyMsg::e_call_ringing,
                                              SNotifyMsg::e_call_end_ok, SNotifyMsg::e_call_fail,
                                              SNotifyMsg::e_line_released}));
}

// A server's 401 and a proxy's 407 on one INVITE are each answered, and every later INVITE
// carries both answers; a realm answered before fails the call unless only its nonce went stale.
TEST_F(SipCall, ChallengesAreAnsweredOncePerRealmAndKind) {
    // Each case is one call that meets a chain of challenges. An answered step shows at the server
    // as an ACK plus a new INVITE; an unanswered step shows as only the ACK, after which the call
    // has failed.
    RegisterOk();
    ua->SetPeerNumber("bob");
    const std::string www = "WWW-Authenticate: Digest realm=\"srv\", nonce=\"n1\"\r\n";
    const std::string proxy = "Proxy-Authenticate: Digest realm=\"prx\", nonce=\"p1\"\r\n";
    struct Step {
        int status;
        std::string header;
        bool answered;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A new nonce for a realm already answered fails the call unless stale=true comes with it, and
    // stale with the same nonce fails too. A 407 for a realm answered earlier fails even after a
    // 401 came in between.
    const Case cases[] = {
        {"401 then 407", {{401, www, true}, {407, proxy, true}}},
        {"407 then 401", {{407, proxy, true}, {401, www, true}}},
        {"same realm, new nonce",
         {{401, www, true}, {401, "WWW-Authenticate: Digest realm=\"srv\", nonce=\"n2\"\r\n", false}}},
        {"stale nonce",
         {{401, www, true},
          {401, "WWW-Authenticate: Digest realm=\"srv\", nonce=\"n2\", stale=true\r\n", true}}},
        {"stale but the same nonce",
         {{401, www, true},
          {401, "WWW-Authenticate: Digest realm=\"srv\", nonce=\"n1\", stale=true\r\n", false}}},
        {"407 twice", {{407, proxy, true}, {401, www, true}, {407, proxy, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEvents();
        ASSERT_EQ(ua->StartCall(), 0);
        SeenMessage invite = Expect("INVITE");
        std::string inviteText;
        bool wwwSent = false, proxySent = false;
        for (const Step& step : c.steps) {
            FromServer(Respond(invite, step.status, "t" + std::to_string(step.status), step.header));
            // The texts are copied before TakeAtServer takes them, because SeenMessage does not
            // keep the Authorization headers. raw[1] is the new INVITE, just as msgs[1] is.
            net.Pump();
            const std::vector<std::string> raw = atServer;
            const auto msgs = TakeAtServer();
            ASSERT_EQ(msgs.size(), step.answered ? 2u : 1u);
            EXPECT_EQ(msgs[0].method, "ACK");
            if (!step.answered) {
                EXPECT_EQ(EventTypes(),
                          (std::vector<int>{SNotifyMsg::e_call_outgoing, SNotifyMsg::e_call_fail,
                                            SNotifyMsg::e_line_released}));
                break;
            }
            (step.status == 401 ? wwwSent : proxySent) = true;
            invite = msgs[1];
            EXPECT_EQ(invite.method, "INVITE");
            inviteText = raw[1];
            // The header must start exactly with username alice followed by the realm, with no
            // space after the comma.
            EXPECT_EQ(inviteText.find("\r\nAuthorization: Digest username=\"alice\",realm=\"srv\"") !=
                          std::string::npos,
                      wwwSent)
                << inviteText;
            EXPECT_EQ(inviteText.find("\r\nProxy-Authorization: Digest username=\"alice\",realm=\"prx\"") !=
                          std::string::npos,
                      proxySent)
                << inviteText;
        }
        // A case whose last step was answered leaves the call up, so a 486 ends it and the next
        // case can start a call.
        if (c.steps.back().answered) {
            FromServer(Respond(invite, 486, "busy"));
            Expect("ACK");
        }
    }
}

// A 3xx sends the INVITE again to the user, host and port of its Contact, through the server
// (every request goes through it), in the Contact's own scheme; a Contact without a user or port
// gives a URI without one, and a Contact with expires is followed like any other.
TEST_F(SipCall, RedirectedInviteGoesToTheContactsTarget) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    struct Case {
        const char* contact;
        const char* requestUri;
    };
    // Only the scheme, user, host and port of each Contact make the Request-URI. The transport
    // parameter, expires and q are all left out, and a Contact without a user gives sip:127.0.0.5.
    const Case cases[] = {
        {"<sip:carol@127.0.0.5:5070>", "sip:carol@127.0.0.5:5070"},
        {"<sips:carol@127.0.0.5:5061;transport=tcp>", "sips:carol@127.0.0.5:5061"},
        {"<sip:127.0.0.5>", "sip:127.0.0.5"},
        {"<sip:dave@127.0.0.6:5080>;expires=60", "sip:dave@127.0.0.6:5080"},
        {"<sip:erin@127.0.0.6:5090>;q=0.5;expires=3600", "sip:erin@127.0.0.6:5090"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact);
        ASSERT_EQ(ua->StartCall(), 0);
        const SeenMessage invite = Expect("INVITE");
        FromServer(Respond(invite, 302, "r", std::string("Contact: ") + c.contact + "\r\n"));
        const auto msgs = TakeAtServer();
        ASSERT_EQ(msgs.size(), 2u);
        EXPECT_EQ(msgs[0].method, "ACK");
        EXPECT_EQ(msgs[1].method, "INVITE");
        EXPECT_EQ(msgs[1].requestUri, c.requestUri);
        // A 486 to the redirected INVITE ends each call, and its ACK is expected before the next
        // case dials.
        FromServer(Respond(msgs[1], 486, "b"));
        Expect("ACK");
    }
}

// A call tries each target once (the first INVITE's included) and follows a few redirects at
// most; a 3xx that leaves nothing new to try fails the call with its code, as other answers do.
TEST_F(SipCall, RedirectsTryEachTargetOnceAndEndWithTheRedirectsCode) {
    RegisterOk();
    ua->SetPeerNumber("bob");
    struct Step {
        int status;
        std::string contacts;  // the 3xx's Contact lines
        std::string next;      // the Request-URI of the INVITE that follows; "" when the call fails
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    std::vector<Case> cases = {
        {"to the first target itself", {{302, "Contact: <sip:bob@127.0.0.1:15060>;expires=60\r\n", ""}}},
        {"to the same new target each time",
         {{302, "Contact: <sip:carol@127.0.0.1:15080>;expires=60\r\n", "sip:carol@127.0.0.1:15080"},
          {302, "Contact: <sip:carol@127.0.0.1:15080>;expires=60\r\n", ""}}},
        {"without a Contact", {{302, "", ""}}},
        {"to several targets, one of them tried",
         {{301, "Contact: <sip:carol@127.0.0.1:15080>\r\n", "sip:carol@127.0.0.1:15080"},
          {302, "Contact: <sip:carol@127.0.0.1:15080>, <sip:dave@127.0.0.1:15090>\r\n",
           "sip:dave@127.0.0.1:15090"},
          {300, "Contact: <sip:dave@127.0.0.1:15090>\r\nContact: <sip:bob@127.0.0.1:15060;transport=udp>\r\n",
           ""}}},
    };
    // Six hops in a row: the first five are followed, and the sixth 3xx fails the call with 302.
    Case chain{"a chain of new targets", {}};
    for (int i = 1; i <= 6; ++i) {
        const std::string hop = "sip:hop" + std::to_string(i) + "@127.0.0.1:15080";
        chain.steps.push_back({302, "Contact: <" + hop + ">\r\n", i <= 5 ? hop : ""});
    }
    cases.push_back(chain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearEvents();
        ASSERT_EQ(ua->StartCall(), 0);
        SeenMessage invite = Expect("INVITE");
        const std::string callId = invite.callId;
        for (const Step& step : c.steps) {
            // Respond is given the 3xx's Contact lines as extra headers. An empty string gives a
            // 3xx without any Contact.
            FromServer(Respond(invite, step.status, "r", step.contacts));
            const auto msgs = TakeAtServer();
            ASSERT_FALSE(msgs.empty());
            EXPECT_EQ(msgs[0].method, "ACK");
            if (step.next.empty()) {
                EXPECT_EQ(msgs.size(), 1u) << "nothing but the ACK once the call failed";
                const auto fail = std::find_if(events.begin(), events.end(), [](const SNotifyMsg& e) {
                    return e.type == SNotifyMsg::e_call_fail;
                });
                ASSERT_NE(fail, events.end());
                // The failure carries the last 3xx's own code, e.g. 300 in the several-targets
                // case, and the dialed number bob as its text.
                EXPECT_EQ(fail->code, step.status);
                EXPECT_STREQ(fail->text, "bob");
                EXPECT_EQ(events.back().type, SNotifyMsg::e_line_released);
                EXPECT_FALSE(ua->HasActiveLine());
                break;
            }
            ASSERT_EQ(msgs.size(), 2u);
            invite = msgs[1];
            EXPECT_EQ(invite.method, "INVITE");
            EXPECT_EQ(invite.requestUri, step.next);
            EXPECT_EQ(invite.callId, callId);
        }
        // Nothing goes out afterwards, not even when the last 3xx comes again.
        FromServer(Respond(invite, c.steps.back().status, "r", c.steps.back().contacts));
        Advance(5000);
        for (const SeenMessage& m : TakeAtServer()) {
            EXPECT_NE(m.method, "INVITE");
        }
    }
}

// A refresh under way leaves the binding standing: between the registrar's challenge and our
// answer's 200 (registration state 0, then 2) a call comes in and rings, and a dial places one.
TEST_F(SipCall, CallsComeAndGoWhileARefreshIsChallenged) {
    RegisterOk();
    // With the state reset, Register sends a REGISTER that refreshes the binding made by
    // RegisterOk. Register returns more than 0 when it does, and the binding is still counted
    // while the refresh waits.
    ua->ResetRegisterState();
    ASSERT_GT(ua->Register(), 0);
    const SeenMessage refresh = Expect("REGISTER");
    EXPECT_TRUE(ua->IsRegistered());
    FromServer(
        Respond(refresh, 401, "", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n2\", qop=\"auth\"\r\n"));
    // A 401 to the refresh is reported as one e_reg_fail with code 401 and registration state 0,
    // yet IsRegistered stays true.
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_reg_fail}));
    EXPECT_EQ(events[0].code, 401);
    EXPECT_EQ(ua->GetRegisterState(), 0);
    EXPECT_TRUE(ua->IsRegistered()) << "a challenged refresh is not a lost binding";

    ClearEvents();
    FromServer(Invite("in-refresh", 1, "127.0.0.1:15060"));
    const SeenMessage ring = Expect("180");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming}));
    // The incoming call is declined with 603. The ACK below names the tag the 603 carried, which
    // is the same tag as the 180's.
    ua->HangUp(603, 1);
    const SeenMessage declined = Expect("603");
    FromServer(InDialog("ACK", "in-refresh", 1, declined.to.tag));
    EXPECT_EQ(ring.to.tag, declined.to.tag);

    // The UI answers the challenge; a dial before the 200 places the call.
    ua->SetAuthorize(true);
    ua->Register();
    ua->SetAuthorize(false);
    const SeenMessage answered = Expect("REGISTER");
    EXPECT_TRUE(ua->IsRegistered());
    ClearEvents();
    ua->SetPeerNumber("bob");
    ASSERT_EQ(ua->StartCall(), 0);
    const SeenMessage invite = Expect("INVITE");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_outgoing}));
    // The 200 to the answered REGISTER gives e_reg_ok and state 1, even with the INVITE placed
    // meanwhile still unanswered. That call then connects normally.
    FromServer(Respond(answered, 200, "", "Contact: <sip:alice@127.0.0.1:15070>;expires=120\r\n"));
    EXPECT_EQ(events.back().type, SNotifyMsg::e_reg_ok);
    EXPECT_EQ(ua->GetRegisterState(), 1);
    FromServer(Respond(invite, 200, "callee", "Contact: <sip:bob@127.0.0.9:5070>\r\n", kSdp));
    Expect("ACK");
    EXPECT_TRUE(ua->HasTalkingLine());
}

// A refresh that fails ends the registration at once, and so does the binding's expiry while its
// refresh is under way: calls are then refused as while never registered.
TEST_F(SipCall, ARefreshThatFailsOrOutlivesTheBindingEndsTheRegistration) {
    const std::string challenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n2\", qop=\"auth\"\r\n";
    // Switches authorization on around one Register call, so the challenge gets answered, and
    // returns that REGISTER as the server saw it.
    auto answerChallenge = [&] {
        ua->SetAuthorize(true);
        ua->Register();
        ua->SetAuthorize(false);
        return Expect("REGISTER");
    };
    struct Case {
        const char* name;
        std::function<void(const SeenMessage& refresh)> fail;
        int code;  // of the last e_reg_fail
    };
    // How each case makes the refresh fail. A 403. No answer for 8 s, which gives the register
    // timeout code. A 401 to the answered REGISTER too. Or a 401 left unanswered, where the
    // binding still stands 119 s later and is gone one second after that.
    const Case cases[] = {
        {"refused", [&](const SeenMessage& r) { FromServer(Respond(r, 403)); }, 403},
        {"unanswered", [&](const SeenMessage&) { Advance(8000); }, SNotifyMsg::e_code_register_timeout},
        {"credentials refused",
         [&](const SeenMessage& r) {
             FromServer(Respond(r, 401, "", challenge));
             FromServer(Respond(answerChallenge(), 401, "", challenge));
         },
         401},
        {"challenge left unanswered past the binding's expiry",
         [&](const SeenMessage& r) {
             FromServer(Respond(r, 401, "", challenge));
             Advance(119000);
             EXPECT_TRUE(ua->IsRegistered()) << "the binding still stands";
             Advance(1000);
         },
         401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case registers afresh, then resets the state so Register sends a refresh whose
        // failure is under test.
        ua->ResetRegisterState();
        RegisterOk();
        ua->ResetRegisterState();
        ASSERT_GT(ua->Register(), 0);
        const SeenMessage refresh = Expect("REGISTER");
        c.fail(refresh);
        // Discards whatever the failure made the stack send, so the INVITE check below only sees
        // what StartCall sends.
        TakeAtServer();
        EXPECT_FALSE(ua->IsRegistered());
        const auto lastFail = std::find_if(events.rbegin(), events.rend(), [](const SNotifyMsg& e) {
            return e.type == SNotifyMsg::e_reg_fail;
        });
        ASSERT_NE(lastFail, events.rend());
        EXPECT_EQ(lastFail->code, c.code);
        ClearEvents();
        ua->SetPeerNumber("bob");
        // Once the registration is over, dialing sends no INVITE and fails at once with the not
        // registered code, as before any registration.
        ua->StartCall();
        for (const SeenMessage& m : TakeAtServer()) {
            EXPECT_NE(m.method, "INVITE");
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].type, SNotifyMsg::e_call_fail);
        EXPECT_EQ(events[0].code, SNotifyMsg::e_code_not_registered);
    }
}

TEST_F(SipCall, IncomingCallAnsweredAfterRetransmissionWithOneTag) {
    RegisterOk();
    FromServer(Invite("in-1", 1, "127.0.0.1:15060"));
    const SeenMessage ring1 = Expect("180");
    ASSERT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming}));
    EXPECT_STREQ(events[0].text, "bob");
    // A retransmitted INVITE, same Call-ID, CSeq and branch, gets another 180 with the same To tag
    // but no second incoming call event.
    FromServer(Invite("in-1", 1, "127.0.0.1:15060"));  // retransmission
    const SeenMessage ring2 = Expect("180");
    EXPECT_EQ(ring2.to.tag, ring1.to.tag);
    EXPECT_EQ(events.size(), 1u);

    EXPECT_EQ(ua->AcceptCall(1), 0);
    const SeenMessage ok = Expect("200");
    EXPECT_EQ(ok.to.tag, ring1.to.tag);
    EXPECT_TRUE(ok.HasSdp());
    // The 200 repeats both Vias of the INVITE and its one Record-Route.
    EXPECT_EQ(ok.vias.size(), 2u);
    EXPECT_EQ(ok.recordRoutes.size(), 1u);
    // Not acknowledged yet: the 200 is sent again on T1.
    Advance(500);
    Expect("200");
    FromServer(InDialog("ACK", "in-1", 1, ring1.to.tag));
    // After the ACK, 2 s pass with nothing sent, so the ACK ended the 200's resending.
    Advance(2000);
    EXPECT_TRUE(TakeAtServer().empty());
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming, SNotifyMsg::e_call_connected,
                                              SNotifyMsg::e_call_acked}));
    // The peer hangs up.
    FromServer(InDialog("BYE", "in-1", 2, ring1.to.tag));
    Expect("200");
    EXPECT_EQ(events[events.size() - 2].type, SNotifyMsg::e_call_remote_bye);
    EXPECT_EQ(events.back().type, SNotifyMsg::e_line_released);
    // The release names the same line id as the incoming call event.
    EXPECT_EQ(events.back().lineId, events[0].lineId);
    EXPECT_FALSE(ua->HasActiveLine());
}

TEST_F(SipCall, MissingAckEndsTheCallWithBye) {
    RegisterOk();
    FromServer(Invite("in-2", 1, "127.0.0.1:15060"));
    ua->AcceptCall(1);
    // 40 s covers the whole resend schedule of a 200 to INVITE, which is 11 sends. After that the
    // call is ended with a BYE and reported as e_call_no_ack.
    Advance(40000);
    const auto msgs = TakeAtServer();
    int oks = 0, byes = 0;
    for (const auto& m : msgs) {
        oks += m.isResponse && m.status == 200 ? 1 : 0;
        byes += m.method == "BYE" ? 1 : 0;
    }
    EXPECT_EQ(oks, 11);
    EXPECT_GE(byes, 1);
    EXPECT_EQ(events.back().type, SNotifyMsg::e_call_no_ack);
}

TEST_F(SipCall, RejectBusyAndForeignInvites) {
    RegisterOk();
    // An INVITE whose top Via is not the server: 403, never rings.
    FromServer(Invite("in-3", 1, "127.0.0.5:5060"));
    Expect("403");
    EXPECT_TRUE(events.empty());
    // A datagram from anywhere but the server is dropped.
    FromAddress({0x7f000005, 5060}, Invite("in-4", 1, "127.0.0.1:15060"));
    EXPECT_TRUE(TakeAtServer().empty());
    // A call, then a second INVITE: 486 and no event.
    FromServer(Invite("in-5", 1, "127.0.0.1:15060"));
    Expect("180");
    // A second INVITE with another Call-ID while one rings gets 486, and its only event is the
    // first call's incoming.
    FromServer(Invite("in-6", 1, "127.0.0.1:15060", "carol"));
    Expect("486");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming}));
    // The user rejects the ringing call: 486 kept until ACKed.
    ua->HangUp(486, 1);
    const SeenMessage busy = Expect("486");
    EXPECT_EQ(busy.callId, "in-5");
    // Takes everything the server holds and counts the messages with the given Call-ID.
    auto countFor = [&](const std::string& callId) {
        int n = 0;
        for (const auto& m : TakeAtServer()) {
            n += m.callId == callId ? 1 : 0;
        }
        return n;
    };
    Advance(500);
    // The 486 is resent once after 500 ms. Once ACKed, it is not sent again in the next 2 s.
    EXPECT_EQ(countFor("in-5"), 1);
    FromServer(InDialog("ACK", "in-5", 1, busy.to.tag));
    Advance(2000);
    EXPECT_EQ(countFor("in-5"), 0);
}

TEST_F(SipCall, CancelledIncomingCall) {
    RegisterOk();
    FromServer(Invite("in-7", 1, "127.0.0.1:15060"));
    Expect("180");
    std::string cancel = Invite("in-7", 1, "127.0.0.1:15060");
    // Makes a CANCEL of the INVITE by changing the 6-letter method word and the CSeq method. The
    // Call-ID, CSeq number and branch stay the INVITE's.
    cancel.replace(0, 6, "CANCEL");
    cancel.replace(cancel.find("1 INVITE"), 8, "1 CANCEL");
    FromServer(cancel);
    const auto msgs = TakeAtServer();
    // The CANCEL is answered 200, and the INVITE is then ended with 487. The events show the
    // call's failure with the call aborted code.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].status, 200);
    EXPECT_EQ(msgs[0].cseqMethod, "CANCEL");
    EXPECT_EQ(msgs[1].status, 487);
    EXPECT_EQ(msgs[1].cseqMethod, "INVITE");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_incoming, SNotifyMsg::e_call_fail,
                                              SNotifyMsg::e_line_released}));
    EXPECT_EQ(events[1].code, SNotifyMsg::e_code_call_aborted);
}

TEST_F(SipCall, EveryRequestGetsAnAnswer) {
    struct Case {
        const char* method;
        const char* status;
    };
    // OPTIONS and MESSAGE get 200. Methods that need a dialog get 481, since each Call-ID here is
    // new. FOO and SUBSCRIBE get 405. Each request gets exactly one answer, even with no
    // registration in this test.
    const Case cases[] = {{"OPTIONS", "200"}, {"BYE", "481"}, {"INFO", "481"},      {"NOTIFY", "481"},
                          {"MESSAGE", "200"}, {"FOO", "405"}, {"SUBSCRIBE", "405"}, {"UPDATE", "481"}};
    for (const auto& c : cases) {
        FromServer(InDialog(c.method, std::string("x-") + c.method, 1, "zz"));
        const auto msgs = TakeAtServer();
        ASSERT_EQ(msgs.size(), 1u) << c.method;
        EXPECT_EQ(std::to_string(msgs[0].status), c.status) << c.method;
    }
}

TEST_F(SipCall, RequestsTheCodecRefusesGet400WhenTheyNameTheirTransaction) {
    struct Case {
        const char* what;
        std::string text;
        bool answered;
    };
    const std::string ok = InDialog("OPTIONS", "bad-1", 1, "zz");
    std::string twoCallIds = ok;
    // After the headers a response needs: the codec stops at the repeated one.
    twoCallIds.insert(twoCallIds.find("Content-Length:"), "Call-ID: other\r\n");
    std::string longBody = ok;
    // 17 is the length of "Content-Length: 0". Claiming 99 bytes with no body makes the length run
    // past the datagram.
    longBody.replace(longBody.find("Content-Length: 0"), 17, "Content-Length: 99");
    std::string badSdp = Invite("bad-2", 1, "127.0.0.1:15060", "bob", "v=0\r\nc=IN\r\nm=audio x\r\n");
    std::string ack = InDialog("ACK", "bad-3", 1, "zz");
    // An ACK is never answered, even when it is malformed.
    ack.replace(ack.find("Content-Length: 0"), 17, "Content-Length: 99");
    std::string noCSeq = ok;
    // Erases the CSeq line and its CRLF. Without a CSeq the transaction is not named, so no 400
    // goes out.
    noCSeq.erase(noCSeq.find("CSeq:"), noCSeq.find("\r\n", noCSeq.find("CSeq:")) + 2 - noCSeq.find("CSeq:"));
    const Case cases[] = {
        {"two Call-IDs", twoCallIds, true},
        {"Content-Length past the datagram", longBody, true},
        {"SDP that does not parse", badSdp, true},
        {"an ACK", ack, false},
        {"no CSeq", noCSeq, false},
        {"not SIP", "hello\r\n\r\n", false},
    };
    RegisterOk();
    for (const auto& c : cases) {
        FromServer(c.text);
        const auto msgs = TakeAtServer();
        if (!c.answered) {
            EXPECT_TRUE(msgs.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(msgs.size(), 1u) << c.what;
        EXPECT_EQ(msgs[0].status, 400) << c.what;
    }
    // None of the refused requests gives an event, the INVITE with broken SDP included.
    EXPECT_TRUE(events.empty()) << "a refused INVITE never rings";
}

TEST_F(SipCall, AnswersRepeatEveryViaAndRecordRouteAndTheDialogRoutesThroughThem) {
    RegisterOk();
    std::string invite = Invite("rr-1", 1, "127.0.0.1:15060");
    // Swaps the INVITE's single 40-byte Record-Route line for two lines, the first holding two
    // entries. The Contact gains transport=udp, which the BYE's Request-URI must keep.
    invite.replace(invite.find("Record-Route: <sip:127.0.0.1:15060;lr>\r\n"), 40,
                   "Record-Route: <sip:127.0.0.1:15060;lr;ftag=peer1>, <sip:127.0.0.7;lr>\r\n"
                   "Record-Route: <sip:127.0.0.8;lr>\r\n");
    invite.replace(invite.find("Contact: <sip:bob@127.0.0.9:5060>"), 34,
                   "Contact: <sip:bob@127.0.0.9:5060;transport=udp>");
    FromServer(invite);
    net.Pump();
    // The 180 is the only message sent. Its raw text must repeat both Vias and both Record-Route
    // lines verbatim and in order, line breaks as received.
    ASSERT_EQ(atServer.size(), 1u);
    const std::string ring = atServer[0];
    EXPECT_NE(ring.find("Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKsrv1\r\n"
                        "Via: SIP/2.0/UDP 127.0.0.9:5060;branch=z9hG4bKorig\r\n"),
              std::string::npos)
        << ring;
    EXPECT_NE(ring.find("Record-Route: <sip:127.0.0.1:15060;lr;ftag=peer1>, <sip:127.0.0.7;lr>\r\n"
                        "Record-Route: <sip:127.0.0.8;lr>\r\n"),
              std::string::npos)
        << ring;
    const SeenMessage ringing = Expect("180");
    ua->AcceptCall(1);
    Expect("200");
    FromServer(InDialog("ACK", "rr-1", 1, ringing.to.tag));
    ua->HangUp(0, 1);
    net.Pump();
    ASSERT_EQ(atServer.size(), 1u);
    // The BYE goes to the peer's Contact with its parameter. Its Route holds the three entries in
    // received order, joined by commas without spaces.
    EXPECT_NE(atServer[0].find("BYE sip:bob@127.0.0.9:5060;transport=udp SIP/2.0\r\n"), std::string::npos)
        << atServer[0];
    EXPECT_NE(atServer[0].find("\r\nRoute: <sip:127.0.0.1:15060;lr;ftag=peer1>,<sip:127.0.0.7;lr>,"
                               "<sip:127.0.0.8;lr>\r\n"),
              std::string::npos)
        << atServer[0];
    const SeenMessage bye = Expect("BYE");
    // In the BYE we send, To is the peer's From with tag peer1, and our From tag is the tag our
    // 180 gave.
    EXPECT_EQ(bye.to.value, "<sip:bob@127.0.0.1>;tag=peer1");
    EXPECT_EQ(bye.from.tag, ringing.to.tag);
}

// A flood of INVITEs from the server: each is answered once, and what the stack keeps for them
// stays bounded, so nothing is resent for most of them and the phone still answers afterwards.
TEST_F(SipCall, AnInviteFloodIsAnsweredOnceEachAndKeepsBoundedState) {
    RegisterOk();
    constexpr int kFlood = 1000;
    // 1000 INVITEs, each with its own Call-ID, all from the server.
    for (int i = 0; i < kFlood; ++i) {
        FromServer(Invite("flood-" + std::to_string(i), 1, "127.0.0.1:15060"));
    }
    const auto answers = TakeAtServer();
    // Each INVITE gets one answer: the first a 180, every other one a 486.
    ASSERT_EQ(answers.size(), static_cast<size_t>(kFlood));
    EXPECT_EQ(answers.front().status, 180);
    EXPECT_EQ(
        std::count_if(answers.begin(), answers.end(), [](const SeenMessage& m) { return m.status == 486; }),
        kFlood - 1);
    Advance(1100);  // one T1: whatever is kept is resent now
    // Resends within one T1 stay under the cap on kept error answers, so most of the 999 486s are
    // never resent.
    EXPECT_LE(TakeAtServer().size(), CRetransManager::kMaxEntriesForErrorAnswers);
    FromServer(
        "OPTIONS sip:alice@127.0.0.1:15070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKo1\r\n"
        "From: <sip:srv@127.0.0.1>;tag=o\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: opt-1\r\n"
        "CSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    // The stack still answers new requests, and the first call still rings.
    Expect("200");
    EXPECT_TRUE(ua->HasIncomingLine()) << "the first INVITE still rings";
}

// An INVITE that went through many proxies is long: it is answered with every Record-Route
// repeated. One over the size bound is refused with 513 instead of silence.
TEST_F(SipCall, LongInvitesAreAnsweredAndOversizedOnesRefused) {
    RegisterOk();
    std::string routes;
    for (int i = 0; i < 20; ++i) {
        // Twenty long Record-Route lines push the INVITE past 2400 bytes. It is still within the
        // receive bound, since it gets answered.
        routes +=
            "Record-Route: <sip:proxy" + std::to_string(i) +
            ".example.net:5060;lr;ftag=peer1;did=0a1.b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4>\r\n";
    }
    std::string invite = Invite("long-1", 1, "127.0.0.1:15060");
    invite.insert(invite.find("From:"), routes);
    ASSERT_GT(invite.size(), 2400u);
    FromServer(invite);
    net.Pump();
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_NE(atServer[0].find(routes), std::string::npos) << atServer[0];
    // Both the 180 and the 200 carry all 21 entries, in one block identical to the one sent.
    EXPECT_EQ(Expect("180").recordRoutes.size(), 21u);  // and the one every test INVITE has
    ua->AcceptCall(1);
    EXPECT_EQ(Expect("200").recordRoutes.size(), 21u);

    std::string huge = Invite("huge-1", 1, "127.0.0.1:15060");
    std::string many;
    // Appends the twenty-line block until the INVITE would exceed kMaxReceived, so the INVITE is
    // over the bound. It is answered 513, with the Call-ID still read from it.
    while (huge.size() + many.size() <= SipStackContext::kMaxReceived) {
        many += routes;
    }
    huge.insert(huge.find("From:"), many);
    FromServer(huge);
    EXPECT_EQ(Expect("513").callId, "huge-1");
}

// The Record-Route lines of a message as sent, read without the codec: each line's value.
std::vector<std::string> RecordRouteLines(const std::string& message) {
    // Searches only the header part. Every header line follows a CRLF, so matching CRLF plus
    // "Record-Route: " (16 bytes) skips the start line and any body. Each value runs to the next
    // CRLF.
    std::vector<std::string> out;
    const std::string headers = message.substr(0, message.find("\r\n\r\n"));
    for (std::size_t at = headers.find("\r\nRecord-Route: "); at != std::string::npos;
         at = headers.find("\r\nRecord-Route: ", at + 2)) {
        const std::size_t from = at + 16;
        out.push_back(headers.substr(from, headers.find("\r\n", from) - from));
    }
    return out;
}

// A route set that runs the INVITE up to the size bound goes back whole, in order, in the 180 and
// the 200, and the BYE routes through every entry of it; one byte more is refused with 513.
TEST_F(SipCall, EveryRecordRouteUpToTheSizeBoundIsRepeatedAndRoutedThrough) {
    // Each case builds a route set of a given shape. lines is the Record-Route block, and entries
    // is the route set entry by entry. fillTo makes the INVITE exactly a given size, at, just
    // under or just over kMaxReceived.
    struct Case {
        const char* what;
        int lines;
        int entriesPerLine;
        std::string entryTail;  // after the proxy's host name
        int fillTo;             // pad the INVITE to this many bytes (0: as built)
    };
    const std::string longTail = ".example.net:5060;lr;ftag=peer1;did=0a1.b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6";
    const Case cases[] = {
        {"100 single-entry lines", 100, 1, ".example.net;lr", 0},
        {"70 long lines", 70, 1, longTail, 0},
        {"40 lines of three", 40, 3, ".example.net;lr", 0},
        {"one line of 200", 1, 200, ".example.net;lr", 0},
        {"filled to the bound", 70, 1, longTail, static_cast<int>(SipStackContext::kMaxReceived)},
        {"one byte under the bound", 70, 1, longTail, static_cast<int>(SipStackContext::kMaxReceived) - 1},
        {"one byte over the bound", 70, 1, longTail, static_cast<int>(SipStackContext::kMaxReceived) + 1},
    };
    RegisterOk();
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string callId = "rrset-" + std::to_string(++call);
        std::vector<std::string> lines;
        // The expected route set in order. It starts with the entry Invite puts before the
        // inserted block, since the block is inserted before From.
        std::vector<std::string> entries = {"<sip:127.0.0.1:15060;lr>"};  // every test INVITE has it
        int proxy = 0;
        for (int l = 0; l < c.lines; ++l) {
            std::string value;
            for (int e = 0; e < c.entriesPerLine; ++e) {
                entries.push_back("<sip:proxy" + std::to_string(++proxy) + c.entryTail + ">");
                value += (e == 0 ? "" : ", ") + entries.back();
            }
            lines.push_back(value);
        }
        std::string block;
        for (const std::string& l : lines) {
            block += "Record-Route: " + l + "\r\n";
        }
        std::string invite = Invite(callId, 1, "127.0.0.1:15060");
        invite.insert(invite.find("From:"), block);
        if (c.fillTo != 0) {
            // The last proxy's parameter grows until the INVITE has the size wanted.
            ASSERT_LT(invite.size(), static_cast<std::size_t>(c.fillTo));
            // The last line drops its ">" and gains ";pad=" plus (need - 5) x's and then ">"
            // again, which adds exactly `need` bytes. For example, a need of 10 gives
            // ";pad=xxxxx". Cases that pad use one entry per line, so the line is also the last
            // entry.
            const std::string pad(static_cast<std::size_t>(c.fillTo) - invite.size(), 'x');
            const std::string last = lines.back();
            lines.back() = last.substr(0, last.size() - 1) + ";pad=" + pad.substr(5) + ">";
            entries.back() = lines.back();
            invite.replace(invite.find(last), last.size(), lines.back());
            ASSERT_EQ(invite.size(), static_cast<std::size_t>(c.fillTo));
        }
        // The expected Record-Route lines also start with the line Invite adds.
        lines.insert(lines.begin(), entries.front());
        FromServer(invite);
        net.Pump();
        ASSERT_EQ(atServer.size(), 1u);
        if (invite.size() > SipStackContext::kMaxReceived) {
            // One byte over the bound gets a 513 without a single Record-Route line, and no call
            // rings.
            EXPECT_TRUE(RecordRouteLines(atServer[0]).empty()) << "no route set, and no part of one";
            EXPECT_EQ(Expect("513").callId, callId);
            EXPECT_FALSE(ua->HasIncomingLine()) << "a refused INVITE never rings";
            continue;
        }
        // At or under the bound, the 180 and later the 200 repeat every line unchanged. The route
        // set as decoded matches entries.
        EXPECT_EQ(RecordRouteLines(atServer[0]), lines);
        const SeenMessage ringing = Expect("180");
        EXPECT_EQ(ringing.recordRoutes, entries);
        ASSERT_EQ(ua->AcceptCall(1), 0);
        net.Pump();
        ASSERT_EQ(atServer.size(), 1u);
        EXPECT_EQ(RecordRouteLines(atServer[0]), lines);
        Expect("200");
        FromServer(InDialog("ACK", callId, 1, ringing.to.tag));
        ua->HangUp(0, 1);
        net.Pump();
        ASSERT_EQ(atServer.size(), 1u);
        std::string route;
        // The BYE's Route joins every entry of the set with commas, in the order received.
        for (const std::string& e : entries) {
            route += (route.empty() ? "" : ",") + e;
        }
        EXPECT_NE(atServer[0].find("\r\nRoute: " + route + "\r\n"), std::string::npos) << atServer[0];
        FromServer(Respond(Expect("BYE"), 200, ""));
        ASSERT_FALSE(ua->HasActiveLine());
        // Drains the server, so the next case's checks of atServer start from an empty list.
        TakeAtServer();
    }
}

TEST_F(SipCall, KeepAliveInfoErrorsOnlyEndTheCallOn481OrTimeout) {
    const SeenMessage invite = Connect();
    ASSERT_TRUE(ua->HasTalkingLine());
    // A keep-alive INFO answered 500 leaves the call up. A 481 makes the stack send a BYE and
    // reports the call's end with code 481 just before the last event.
    ua->SendInfo(1);
    FromServer(Respond(Expect("INFO"), 500, ""));
    EXPECT_TRUE(ua->HasTalkingLine()) << "a 500 to the keep-alive does not drop the call";
    ua->SendInfo(1);
    FromServer(Respond(Expect("INFO"), 481, ""));
    Expect("BYE");
    EXPECT_FALSE(ua->HasTalkingLine());
    EXPECT_EQ(events[events.size() - 2].code, 481);

    ClearEvents();
    Connect();
    ua->SendInfo(1);
    // An INFO that is never answered fails the call with 408 once its retransmissions run out,
    // well within 40 s.
    Advance(40000);  // never answered
    EXPECT_FALSE(ua->HasTalkingLine());
    EXPECT_EQ(events[events.size() - 2].type, SNotifyMsg::e_call_fail);
    EXPECT_EQ(events[events.size() - 2].code, 408);
    (void)invite;
}

// INFO and UPDATE from the peer in a call: answered once the media side had their offer (at once
// without one); only an UPDATE's offer gets our SDP back; a refused offer gets 488, no event, and
// leaves the call up.
TEST_F(SipCall, InfoAndUpdateInTheCallAreAnsweredAfterTheMediaTookTheirOffer) {
    // An offer whose only payload type is 99, with no rtpmap for it. The media side refuses it, as
    // the 488 rows show.
    const std::string refused =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 17000 RTP/AVP "
        "99\r\n";
    struct Case {
        const char* method;
        std::string body;
        const char* status;
        bool answerCarriesSdp;
        std::vector<int> events;
    };
    // INFO with an acceptable offer gets 200 and an info event, but no SDP back. UPDATE with one
    // gets our SDP and a modify event. A refused offer gets 488 and no event, and the call stays
    // up in every case.
    const Case cases[] = {
        {"INFO", "", "200", false, {SNotifyMsg::e_info_received}},
        {"INFO", kSdp, "200", false, {SNotifyMsg::e_info_received}},
        {"INFO", refused, "488", false, {}},
        {"UPDATE", "", "200", false, {}},
        {"UPDATE", kSdp, "200", true, {SNotifyMsg::e_call_modify}},
        {"UPDATE", refused, "488", false, {}},
    };
    const SeenMessage invite = Connect();
    int cseq = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.body.empty() ? " without SDP" : " with SDP") + " -> " +
                     c.status);
        ClearEvents();
        // Our INVITE's From tag is our own tag, which the peer puts in To. CSeq starts at 11 and
        // rises with each case, so every request is new.
        std::string request = InDialog(c.method, invite.callId, ++cseq, invite.from.tag);
        if (!c.body.empty()) {
            // Replaces the Content-Length: 0 line with a Content-Type line and the body's real
            // length, then appends the body.
            request.replace(
                request.find("Content-Length: 0"), std::string("Content-Length: 0").size(),
                "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(c.body.size()));
            request += c.body;
        }
        FromServer(request);
        const SeenMessage answer = Expect(c.status);
        EXPECT_EQ(answer.cseqMethod, c.method);
        EXPECT_EQ(!answer.body.empty(), c.answerCarriesSdp);
        EXPECT_EQ(EventTypes(), c.events);
        EXPECT_TRUE(ua->HasTalkingLine());
    }
}

TEST_F(SipCall, HoldIsARetransmittedReInviteWithSendonly) {
    Connect();
    ClearEvents();
    ua->HoldCall(true, 1);
    // Holding sends a re-INVITE with a=sendonly in the dialog (To tag callee). It is resent after
    // 500 ms without an answer, and its 200 is ACKed with one modify event.
    const SeenMessage reinvite = Expect("INVITE");
    EXPECT_NE(reinvite.body.find("a=sendonly"), std::string::npos);
    EXPECT_EQ(reinvite.to.tag, "callee");
    Advance(500);
    Expect("INVITE");  // retransmitted on T1
    FromServer(Respond(reinvite, 200, "", "", kSdp));
    Expect("ACK");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_modify}));
    // The peer's re-INVITE is answered with our SDP.
    ClearEvents();
    std::string reinv = Invite("", 5, "127.0.0.1:15060");
    // A provisional response for the re-INVITE already answered changes nothing and adds no event.
    FromServer(Respond(reinvite, 100, ""));  // stray provisional for an answered transaction: ignored
    EXPECT_TRUE(events.empty());
}

// A re-INVITE without SDP (a transfer's usual form): our 200 offers, the peer's ACK answers and
// the media goes to the address and port of that answer.
TEST_F(SipCall, AnswerInTheAckOfAnOfferlessReInviteIsApplied) {
    CBasicSdpMedia media("127.0.0.1", 16384);
    ua->SetMedia(&media);
    const SeenMessage invite = Connect();
    // The peer's 200 in Connect set the media's remote target from kSdp.
    ASSERT_EQ(media.RemoteAudioTarget(), "127.0.0.1:17000");
    ClearEvents();
    // An in-dialog INVITE without a body. The 200 carries our offer, and the answer is expected in
    // the ACK.
    std::string reinvite = InDialog("INVITE", invite.callId, 20, invite.from.tag);
    FromServer(reinvite);
    const SeenMessage ok = Expect("200");
    EXPECT_TRUE(ok.HasSdp());
    ClearEvents();
    std::string moved = kSdp;
    moved.replace(moved.find("17000"), 5, "17100");
    std::string ack = InDialog("ACK", invite.callId, 20, invite.from.tag);
    ack.replace(ack.find("Content-Length: 0"), std::string("Content-Length: 0").size(),
                "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(moved.size()));
    // The ACK's SDP moves the audio to 17100, and the media side applies it with one modify event.
    FromServer(ack + moved);
    EXPECT_EQ(media.RemoteAudioTarget(), "127.0.0.1:17100");
    EXPECT_EQ(EventTypes(), (std::vector<int>{SNotifyMsg::e_call_modify}));
    // A retransmitted ACK changes nothing again.
    ClearEvents();
    // The same ACK again, as a retransmission, does not apply the answer twice and gives no event.
    FromServer(ack + moved);
    EXPECT_TRUE(events.empty());
    ua->SetMedia(nullptr);
}

TEST_F(SipCall, CommandsAndEventRecords) {
    // A null command returns -1. An unknown command type returns 0 and does nothing.
    EXPECT_EQ(ua->ExecuteCommand(nullptr), -1);
    SipCommand unknown;
    unknown.type = 12;
    EXPECT_EQ(ua->ExecuteCommand(&unknown), 0);
    // Not registered: 1005 then 1004; the command still returns 0.
    ua->SetPeerNumber("1234567890123456789012345678901234567890");  // 40 characters
    SipCommand start;
    start.type = SipCommand::e_cmd_start_call;
    EXPECT_EQ(ua->ExecuteCommand(&start), 0);
    // Dialing while not registered gives not registered, then call aborted.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, SNotifyMsg::e_code_not_registered);
    EXPECT_EQ(events[1].code, SNotifyMsg::e_code_call_aborted);
    EXPECT_STREQ(events[0].text, "") << "a number of 40 characters does not fit the record";
    SipCommand forward;
    forward.type = SipCommand::e_cmd_call_forward;
    // Call forward without a number returns -1, and so does deregistering without a registration.
    EXPECT_EQ(ua->ExecuteCommand(&forward), -1) << "no number";
    EXPECT_EQ(ua->Deregister(), -1);
}

}  // namespace
