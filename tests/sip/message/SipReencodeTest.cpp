// A received message written back: every line and the body as they came unless the program
// changed them; a changed, removed or added header alone differs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

// "%LEN%" in `text` becomes the length of the body (what follows the first empty line).
std::string WithLength(std::string text) {
    const std::size_t blank = text.find("\r\n\r\n");
    const std::size_t body = blank == std::string::npos ? text.size() : blank + 4;
    const std::size_t at = text.find("%LEN%");
    if (at != std::string::npos) {
        text.replace(at, 5, std::to_string(text.size() - body));
    }
    return text;
}

std::string Encode(CSipMessage& m) {
    char buffer[CSipMessage::kMaxMessage];
    const int n = m.Encode(buffer, sizeof buffer);
    return n < 0 ? "<fail>" : std::string(buffer, static_cast<std::size_t>(n));
}

// Decodes as the receive path does (the message, then every header's fields).
void Receive(CSipMessage& m, std::string text) {
    ASSERT_EQ(m.Decode(text.data(), static_cast<int>(text.size())), 0) << text;
    m.DecodeFields();
}

// A desktop phone's offer through a proxy: G.722 first, a dynamic codec with fmtp, attributes
// this side has no use for, compact and lower-case names, odd blanks around colons, a list
// header on two lines and headers the stack keeps no record of.
const char* const kInviteG722 =
    "INVITE sip:2002@192.0.2.10:5060;transport=udp SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-proxy-1;received=198.51.100.1\r\n"
    "v:   SIP/2.0/UDP 10.0.0.5:5062;rport=5062;branch=z9hG4bK-ua-77\r\n"
    "Record-Route: <sip:198.51.100.1;lr;ftag=abc>\r\n"
    "max-forwards: 69\r\n"
    "f: \"Ann Lee\" <sip:2001@example.org>;tag=8d3f\r\n"
    "To:<sip:2002@example.org>\r\n"
    "Call-ID:   a84b4c76e66710@10.0.0.5\r\n"
    "CSeq :  314159 INVITE\r\n"
    "m: <sip:2001@10.0.0.5:5062;ob>;+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-AABBCCDDEEFF>\"\r\n"
    "Allow: INVITE, ACK, CANCEL, BYE, NOTIFY, REFER, MESSAGE, OPTIONS, INFO, SUBSCRIBE\r\n"
    "Supported: replaces, timer\r\n"
    "Require: 100rel\r\n"
    "Require: timer\r\n"
    "Session-Expires: 1800;refresher=uac\r\n"
    "Allow-Events: talk, hold, conference\r\n"
    "P-Asserted-Identity: <sip:2001@example.org>\r\n"
    "Date: Tue, 15 Dec 2026 03:00:00 GMT\r\n"
    "User-Agent: Deskphone/5.2 (build 1001)\r\n"
    "c: application/sdp\r\n"
    "Content-Length:   %LEN%\r\n"
    "\r\n"
    "v=0\r\n"
    "o=- 3843461234 3843461234 IN IP4 10.0.0.5\r\n"
    "s=Deskphone\r\n"
    "c=IN IP4 10.0.0.5\r\n"
    "b=AS:84\r\n"
    "t=0 0\r\n"
    "a=X-nat:0\r\n"
    "m=audio 4000 RTP/AVP 9 96 0 8 101\r\n"
    "c=IN IP4 10.0.0.5\r\n"
    "b=TIAS:64000\r\n"
    "a=rtcp:4001 IN IP4 10.0.0.5\r\n"
    "a=rtpmap:9 G722/8000\r\n"
    "a=rtpmap:96 opus/48000/2\r\n"
    "a=fmtp:96 useinbandfec=1;maxplaybackrate=16000\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-16\r\n"
    "a=ptime:20\r\n"
    "a=maxptime:60\r\n"
    "a=ssrc:1289402359 cname:4a3b2c1d\r\n"
    "a=sendrecv\r\n";

}  // namespace

// Unchanged, a received message goes out byte for byte (line ends as CR LF and folded lines
// joined, as they are read), and read again it is written the same way.
TEST(SipReencodeTest, UnchangedMessageIsWrittenAsItCame) {
    struct Case {
        const char* name;
        std::string message;
        std::string expected;  // "" when the same as the message
    };
    const std::vector<Case> cases = {
        {"INVITE with G.722, opus and attributes of no use here", WithLength(kInviteG722), ""},
        {"200 with an answer in G.722",
         WithLength(
             "SIP/2.0 200 OK\r\n"
             "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK776asdhds;rport=5060;received=203.0.113.4\r\n"
             "From: <sip:2002@example.org>;tag=1928301774\r\n"
             "To: \"Ann\" <sip:2001@example.org>;tag=a6c85cf\r\n"
             "Call-ID: 1j9FpLxk3uxtm8tn@192.0.2.10\r\n"
             "CSeq: 2 INVITE\r\n"
             "Contact: <sip:2001@198.51.100.7:5070>\r\n"
             "Record-Route: <sip:p2.example.org;lr>\r\n"
             "Record-Route: <sip:p1.example.org;lr>\r\n"
             "Server: Gateway 1.4\r\n"
             "Content-Type: application/sdp\r\n"
             "Content-Length: %LEN%\r\n"
             "\r\n"
             "v=0\r\n"
             "o=gw 1 2 IN IP4 198.51.100.7\r\n"
             "s=-\r\n"
             "c=IN IP4 198.51.100.7\r\n"
             "t=0 0\r\n"
             "m=audio 30000 RTP/AVP 9 101\r\n"
             "a=rtpmap:9 G722/8000\r\n"
             "a=rtpmap:101 telephone-event/8000\r\n"
             "a=fmtp:101 0-15\r\n"
             "a=ptime:20\r\n"
             "a=silenceSupp:off - - - -\r\n"
             "a=sendrecv\r\n"),
         ""},
        {"401 with a challenge of several qop values",
         "SIP/2.0 401 Unauthorized\r\n"
         "Via: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK1;rport=5062;received=203.0.113.7\r\n"
         "From: <sip:1001@example.org>;tag=77\r\n"
         "To: <sip:1001@example.org>;tag=as5b9\r\n"
         "Call-ID: reg-1@192.168.1.20\r\n"
         "CSeq: 1 REGISTER\r\n"
         "WWW-Authenticate: Digest  realm=\"example.org\", nonce=\"5f1c0b6a\",algorithm=MD5,"
         " qop=\"auth,auth-int\", stale=FALSE\r\n"
         "Content-Length: 0\r\n"
         "\r\n",
         ""},
        {"REGISTER with credentials and a Contact with expires",
         "REGISTER sip:example.org SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bKr2;rport\r\n"
         "Max-Forwards: 70\r\n"
         "From: <sip:1001@example.org>;tag=77\r\n"
         "To: <sip:1001@example.org>\r\n"
         "Call-ID: reg-1@10.0.0.5\r\n"
         "CSeq: 2 REGISTER\r\n"
         "Contact: <sip:1001@10.0.0.5:5062>;expires=600;+sip.instance=\"<urn:uuid:1>\"\r\n"
         "Authorization: Digest username=\"1001\", realm=\"example.org\", nonce=\"5f1c0b6a\","
         " uri=\"sip:example.org\", response=\"0123456789abcdef0123456789abcdef\", algorithm=MD5,"
         " cnonce=\"x\", qop=auth, nc=00000001\r\n"
         "Expires: 600\r\n"
         "Content-Length: 0\r\n"
         "\r\n",
         ""},
        {"NOTIFY with a body of a type without a holder",
         WithLength("NOTIFY sip:1001@10.0.0.5:5062 SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 198.51.100.1;branch=z9hG4bKn1\r\n"
                    "From: <sip:1001@example.org>;tag=n1\r\n"
                    "To: <sip:1001@example.org>;tag=77\r\n"
                    "Call-ID: mwi-1\r\n"
                    "CSeq: 20 NOTIFY\r\n"
                    "Event: message-summary\r\n"
                    "Subscription-State: active;expires=3600\r\n"
                    "Content-Type: application/simple-message-summary\r\n"
                    "Content-Length: %LEN%\r\n"
                    "\r\n"
                    "Messages-Waiting: yes\r\n"
                    "Voice-Message: 2/8 (0/2)\r\n"),
         ""},
        {"BYE with a reason and a repeated Expires-like header",
         "BYE sip:2001@10.0.0.5:5062 SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKb1\r\n"
         "From: <sip:2002@example.org>;tag=1928301774\r\n"
         "To: <sip:2001@example.org>;tag=8d3f\r\n"
         "Call-ID: a84b4c76e66710@10.0.0.5\r\n"
         "CSeq: 3 BYE\r\n"
         "Reason: Q.850;cause=16;text=\"Normal call clearing\"\r\n"
         "User-Agent: one\r\n"
         "User-Agent: two\r\n"
         "Content-Length: 0\r\n"
         "\r\n",
         ""},
        {"folded lines are joined",
         "OPTIONS sip:2001@10.0.0.5 SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKo1\r\n"
         "From: <sip:2002@example.org>\r\n"
         " ;tag=f1\r\n"
         "To: <sip:2001@example.org>\r\n"
         "Call-ID: opt-1\r\n"
         "CSeq: 4 OPTIONS\r\n"
         "Subject: I know you're there,\r\n"
         "\tpick up the phone\r\n"
         "Contact: <sip:2002@192.0.2.10>\r\n"
         "  ;expires=30\r\n"
         "Content-Length: 0\r\n"
         "\r\n",
         "OPTIONS sip:2001@10.0.0.5 SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKo1\r\n"
         "From: <sip:2002@example.org> ;tag=f1\r\n"
         "To: <sip:2001@example.org>\r\n"
         "Call-ID: opt-1\r\n"
         "CSeq: 4 OPTIONS\r\n"
         "Subject: I know you're there,\tpick up the phone\r\n"
         "Contact: <sip:2002@192.0.2.10>  ;expires=30\r\n"
         "Content-Length: 0\r\n"
         "\r\n"},
        {"bare LF line ends and no Content-Length",
         "ACK sip:2001@10.0.0.5 SIP/2.0\n"
         "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKa1\n"
         "From: <sip:2002@example.org>;tag=1\n"
         "To: <sip:2001@example.org>;tag=2\n"
         "Call-ID: ack-1\n"
         "CSeq: 1 ACK\n"
         "\n",
         "ACK sip:2001@10.0.0.5 SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKa1\r\n"
         "From: <sip:2002@example.org>;tag=1\r\n"
         "To: <sip:2001@example.org>;tag=2\r\n"
         "Call-ID: ack-1\r\n"
         "CSeq: 1 ACK\r\n"
         "Content-Length: 0\r\n"
         "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSipMessage m;
        Receive(m, c.message);
        const std::string out = Encode(m);
        EXPECT_EQ(out, c.expected.empty() ? c.message : c.expected);
        CSipMessage again;
        Receive(again, out);
        EXPECT_EQ(Encode(again), out);
        // A kept copy (the call line's received INVITE) is written the same way.
        CSipMessage copy;
        copy.Copy(m);
        EXPECT_EQ(Encode(copy), out);
    }
}

// What the program changes is restated in the place of its line(s); every other line and the
// body stay as they came. A header it adds follows the received ones; one it removes is gone.
TEST(SipReencodeTest, ChangedHeaderAloneIsRestated) {
    struct Case {
        const char* name;
        std::function<void(CSipMessage&)> change;
        std::string from;  // the received text that changes ("" to add before the blank line)
        std::string to;    // what takes its place
    };
    const std::vector<Case> cases = {
        {"a tag added to To",
         [](CSipMessage& m) {
             m.to.tag.Assign("99");
             m.to.raw = false;
         },
         "To:<sip:2002@example.org>\r\n", "To: sip:2002@example.org;tag=99\r\n"},
        {"the top Via gets a received parameter; the one below stays",
         [](CSipMessage& m) {
             m.via.params.Append(";received=203.0.113.9");
             m.via.raw = false;
         },
         "Via: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-proxy-1;received=198.51.100.1\r\n"
         "v:   SIP/2.0/UDP 10.0.0.5:5062;rport=5062;branch=z9hG4bK-ua-77\r\n",
         "Via: SIP/2.0/UDP "
         "198.51.100.1:5060;branch=z9hG4bK-proxy-1;received=198.51.100.1;received=203.0.113.9\r\n"
         "v:   SIP/2.0/UDP 10.0.0.5:5062;rport=5062;branch=z9hG4bK-ua-77\r\n"},
        {"a new text given to a kept record",
         [](CSipMessage& m) { m.userAgent.text.Assign("User-Agent: Quillo"); },
         "User-Agent: Deskphone/5.2 (build 1001)\r\n", "User-Agent: Quillo\r\n"},
        {"the two Require lines restated as one list", [](CSipMessage& m) { m.require.raw = false; },
         "Require: 100rel\r\nRequire: timer\r\n", "Require: 100rel, timer\r\n"},
        {"a header removed", [](CSipMessage& m) { m.ClearMaskA(SipBit(e_hA_user_agent)); },
         "User-Agent: Deskphone/5.2 (build 1001)\r\n", ""},
        {"a header added",
         [](CSipMessage& m) {
             m.expires.number = 60;
             m.SetMaskA(SipBit(e_hA_expires));
         },
         "", "Expires: 60\r\n"},
    };
    const std::string received = WithLength(kInviteG722);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSipMessage m;
        Receive(m, received);
        c.change(m);
        std::string expected = received;
        if (c.from.empty()) {
            expected.insert(expected.find("\r\n\r\n") + 2, c.to);
        } else {
            const std::size_t at = expected.find(c.from);
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, c.from.size(), c.to);
        }
        EXPECT_EQ(Encode(m), expected);
    }
}

// A body the program replaces is written anew with its length; the header lines stay as they
// came. Left alone, the offer keeps every payload type and attribute, G.722 included.
TEST(SipReencodeTest, BodyIsWrittenAnewOnlyWhenReplaced) {
    const std::string received = WithLength(kInviteG722);
    const std::string headers = received.substr(0, received.find("Content-Length:"));
    CSipMessage m;
    Receive(m, received);
    ASSERT_TRUE(m.HasSdp());
    EXPECT_TRUE(m.BodyAsReceived());
    const std::string kept = Encode(m);
    EXPECT_NE(kept.find("m=audio 4000 RTP/AVP 9 96 0 8 101\r\n"), std::string::npos);
    EXPECT_NE(kept.find("a=rtpmap:9 G722/8000\r\n"), std::string::npos);
    EXPECT_NE(kept.find("a=fmtp:96 useinbandfec=1;maxplaybackrate=16000\r\n"), std::string::npos);

    m.sdp.SetDescriptions(m.sdp.parsedDescriptions);
    EXPECT_FALSE(m.BodyAsReceived());
    const std::string out = Encode(m);
    ASSERT_EQ(out.compare(0, headers.size(), headers), 0) << out;
    const std::size_t blank = out.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos);
    const std::string body = out.substr(blank + 4);
    EXPECT_NE(body, kept.substr(kept.find("\r\n\r\n") + 4));
    EXPECT_NE(out.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << out;
    CSipMessage again;
    Receive(again, out);
    EXPECT_EQ(Encode(again), out);
}

// A response built from a received request with odd spacing and compact names: the dialog
// headers are taken as they came (raw), under their full names, and the response reads back.
TEST(SipReencodeTest, ResponseTakesTheRequestsHeaders) {
    CSipMessage request;
    Receive(request, WithLength(kInviteG722));
    CSipMessage response;
    response.startLine.kind = SipResponseKind(180);
    response.startLine.statusCode = 180;
    response.from = request.from;
    response.to = request.to;
    response.to.text.Append(";tag=55");
    response.cseq = request.cseq;
    response.callId.value.Assign(request.callId.value);
    response.via = request.via;
    const std::string out = Encode(response);
    for (const char* line :
         {"SIP/2.0 180 Ringing\r\n", "\r\nFrom: \"Ann Lee\" <sip:2001@example.org>;tag=8d3f\r\n",
          "\r\nTo: <sip:2002@example.org>;tag=55\r\n", "\r\nCall-ID: a84b4c76e66710@10.0.0.5\r\n",
          "\r\nVia: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-proxy-1;received=198.51.100.1\r\n"
          "v:   SIP/2.0/UDP 10.0.0.5:5062;rport=5062;branch=z9hG4bK-ua-77\r\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
    }
    CSipMessage back;
    Receive(back, out);
    EXPECT_EQ(back.to.tag, std::string_view("55"));
    EXPECT_EQ(back.cseq.number, 314159);
}
