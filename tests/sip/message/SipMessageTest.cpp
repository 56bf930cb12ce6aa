// Whole messages: golden round trips, building messages as the user agent does, body kinds,
// refusals and the 2047/2048-byte limits.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "sip/message/CSipMessage.h"
#include "sip/text/SipText.h"

namespace {

std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(QUILLO_SOURCE_DIR) + "/tests/data/sip/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string EncodeToString(CSipMessage& m, int size = CSipMessage::kMaxMessage) {
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const int n = m.Encode(buffer.data(), size);
    return n < 0 ? "<fail>" : buffer.substr(0, static_cast<std::size_t>(n));
}

int DecodeString(CSipMessage& m, std::string text) {
    return m.Decode(text.data(), static_cast<int>(text.size()));
}

// The addresses our own SDP carries in its alt lines, as the local set-up would set them.
class SipMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        SdpLocalAddresses a;
        SipText::ParseIpv4("203.0.113.7", a.publicAddress);
        a.publicAddress = SipText::NetworkToHost(a.publicAddress);
        a.publicAudioPort = 40000;
        SipText::ParseIpv4("192.168.1.20", a.localAddress);
        a.localAddress = SipText::NetworkToHost(a.localAddress);
        a.localAudioPort = 16000;
        CSdp::SetLocalAddresses(a);
    }
    void TearDown() override { CSdp::SetLocalAddresses({}); }

    static CMediaDes LocalAudio() {
        CMediaDes d;
        d.kind = e_media_audio;
        d.direction = e_dir_sendrecv;
        SipText::ParseIpv4("192.168.1.20", d.address);
        d.port = 16000;
        d.audioCodecs = {{e_codec_g729, 20, 18},
                         {e_codec_pcmu, 20, 0},
                         {e_codec_pcma, 20, 8},
                         {e_codec_telephone_event, 0, 101}};
        return d;
    }
};

}  // namespace

// Every golden message decodes, and with its fields parsed and its SDP taken as ours it encodes
// back to the same bytes.
TEST_F(SipMessageTest, GoldenRoundTrips) {
    struct Case {
        const char* file;
        int kind;
        int cseqMethod;
    };
    const Case cases[] = {
        {"register.sip", e_req_register, e_req_register},
        {"register_auth.sip", e_req_register, e_req_register},
        {"invite_sdp.sip", e_req_invite, e_req_invite},
        {"100.sip", e_rsp_try, e_req_invite},
        {"180.sip", e_rsp_ring, e_req_invite},
        {"200_sdp.sip", e_rsp_ok, e_req_invite},
        {"401.sip", e_rsp_error, e_req_register},
        {"407.sip", e_rsp_error, e_req_invite},
        {"486.sip", e_rsp_error, e_req_invite},
        {"ack.sip", e_req_ack, e_req_ack},
        {"bye.sip", e_req_bye, e_req_bye},
        {"cancel.sip", e_req_cancel, e_req_cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string golden = ReadData(c.file);
        ASSERT_FALSE(golden.empty());
        CSipMessage m;
        ASSERT_EQ(DecodeString(m, golden), 0);
        EXPECT_EQ(m.startLine.kind, c.kind);
        EXPECT_EQ(m.cseq.method, c.cseqMethod);
        EXPECT_EQ(m.DecodeFields(), 0);
        if (m.HasSdp()) {
            m.sdp.SetDescriptions(m.sdp.parsedDescriptions);
        }
        EXPECT_EQ(EncodeToString(m), golden);
    }
}

// Building messages field by field, the way the user agent does, gives the golden bytes.
TEST_F(SipMessageTest, BuildRegisterAndInviteAsTheUserAgentDoes) {
    CSipMessage reg;
    reg.startLine.kind = e_req_register;
    reg.startLine.requestUri.host = "sip.example.net";
    reg.startLine.requestUri.port = 5060;
    reg.from.uri.user = "8613800000001";
    reg.from.uri.host = "sip.example.net";
    reg.from.tag = "1804289383";
    reg.to.uri.user = "8613800000001";
    reg.to.uri.host = "sip.example.net";
    reg.callId.value = "Quillo-Phone846930886@192.168.1.20";
    reg.cseq.number = 1;
    reg.cseq.method = e_req_register;
    reg.via.transport = "UDP";
    reg.via.host = "192.168.1.20";
    reg.via.port = 5062;
    reg.via.branch = "z9hG4bK52118764";
    reg.contact.uri.user = "8613800000001";
    reg.contact.uri.host = "192.168.1.20";
    reg.contact.uri.port = 5062;
    reg.expires.number = 360;
    reg.userAgent.value = "QUILLO 2.0.112.1810";
    reg.SetMaskA(SipBit(e_hA_contact) | SipBit(e_hA_expires) | SipBit(e_hA_user_agent));
    EXPECT_EQ(EncodeToString(reg), ReadData("register.sip"));

    CSipMessage inv;
    inv.startLine.kind = e_req_invite;
    inv.startLine.requestUri.user = "013900000002";
    inv.startLine.requestUri.host = "sip.example.net";
    inv.startLine.requestUri.port = 5060;
    inv.from.uri.user = "8613800000001";
    inv.from.uri.host = "sip.example.net";
    inv.from.tag = "1681692777";
    inv.to.uri.user = "013900000002";
    inv.to.uri.host = "sip.example.net";
    inv.callId.value = "52120114171234567891@192.168.1.20";
    inv.cseq.number = 1;
    inv.cseq.method = e_req_invite;
    inv.via.transport = "UDP";
    inv.via.host = "192.168.1.20";
    inv.via.port = 5062;
    inv.via.branch = "z9hG4bK52120114";
    inv.contact.uri.user = "8613800000001";
    inv.contact.uri.host = "192.168.1.20";
    inv.contact.uri.port = 5062;
    inv.maxForwards.number = 70;
    inv.allow.value = "REGISTER,UPDATE,INVITE,CANCEL,OPTIONS,ACK,BYE,SUBSCRIBE,NOTIFY";
    inv.userAgent.value = "QUILLO 2.0.112.1810";
    inv.supported.value = "100rel";
    inv.contentType.value = "application/sdp";
    inv.SetMaskA(SipBit(e_hA_contact) | SipBit(e_hA_max_forwards) | SipBit(e_hA_allow) |
                 SipBit(e_hA_user_agent) | SipBit(e_hA_supported) | SipBit(e_hA_content_type));
    inv.sdp.SetDescriptions({LocalAudio()});
    inv.SetHasSdp(true);
    EXPECT_EQ(EncodeToString(inv), ReadData("invite_sdp.sip"));
}

// A response built from a received request with its lines kept raw goes out unchanged, in the
// stack's header order, with compact names turned into the record's own.
TEST_F(SipMessageTest, ResponseFromReceivedLinesKeptRaw) {
    CSipMessage in;
    ASSERT_EQ(DecodeString(in,
                           "BYE sip:alice@192.168.1.20:5062 SIP/2.0\r\n"
                           "v: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bKp1;received=198.51.100.1\r\n"
                           "Via: SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bKua\r\n"
                           "t: <sip:alice@sip.example.net>;tag=1681692777\r\n"
                           "f: \"Bob\" <sip:bob@sip.example.net>;tag=9fxced76sl\r\n"
                           "i: abc@198.51.100.9\r\n"
                           "CSeq: 21 BYE\r\n"
                           "l: 0\r\n\r\n"),
              0);
    CSipMessage out;
    out.startLine.kind = SipResponseKind(200);
    out.startLine.statusCode = 200;
    out.from = in.from;
    out.to = in.to;
    out.callId = in.callId;
    out.cseq = in.cseq;
    out.via = in.via;
    for (SipHeader* h :
         std::initializer_list<SipHeader*>{&out.from, &out.to, &out.callId, &out.cseq, &out.via}) {
        h->raw = true;  // a raw Via writes its further lines too
    }
    // Callers that merged the further lines into the text themselves still send each once.
    CSipMessage merged = out;
    merged.via.text.Append("\r\n");
    merged.via.text.Append(in.via.furtherVias);
    EXPECT_EQ(EncodeToString(merged), EncodeToString(out));
    EXPECT_EQ(EncodeToString(out),
              "SIP/2.0 200 OK\r\n"
              "From: \"Bob\" <sip:bob@sip.example.net>;tag=9fxced76sl\r\n"
              "To: <sip:alice@sip.example.net>;tag=1681692777\r\n"
              "CSeq: 21 BYE\r\n"
              "i: abc@198.51.100.9\r\n"
              "v: SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bKp1;received=198.51.100.1\r\n"
              "Via: SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bKua\r\n"
              "Content-Length: 0\r\n\r\n");
}

// A received message whose records are restated from their fields says what it said: sips URIs
// stay sips wherever the codec rebuilds one, and the Via keeps the parameters the hops put there.
TEST_F(SipMessageTest, ReencodedMessageKeepsSchemesAndViaParameters) {
    CSipMessage m;
    ASSERT_EQ(
        DecodeString(m,
                     "INVITE sips:alice@127.0.0.1:5061 SIP/2.0\r\n"
                     "Via: SIP/2.0/TLS 127.0.0.1:15061;branch=z9hG4bKp2;received=127.0.0.2;rport=15061\r\n"
                     "Via: SIP/2.0/TLS 127.0.0.9;rport;branch=z9hG4bKua\r\n"
                     "Record-Route: <sips:127.0.0.1:15061;lr;ftag=a>\r\n"
                     "From: \"Bob\" <sips:bob@127.0.0.1>;tag=a\r\n"
                     "To: <sips:alice@127.0.0.1>\r\n"
                     "Call-ID: c7\r\n"
                     "CSeq: 7 INVITE\r\n"
                     "Contact: <sips:bob@127.0.0.9:5061>\r\n"
                     "Content-Length: 0\r\n\r\n"),
        0);
    ASSERT_EQ(m.DecodeFields(), 0);
    for (SipHeader* h : std::initializer_list<SipHeader*>{&m.startLine, &m.from, &m.to, &m.via, &m.contact,
                                                          &m.recordRoute}) {
        h->raw = false;  // restated, as if the program had changed them
    }
    const std::string out = EncodeToString(m);
    for (const char* line : {
             "INVITE sips:alice@127.0.0.1:5061 SIP/2.0\r\n",
             "\r\nFrom: \"Bob\"<sips:bob@127.0.0.1>;tag=a\r\n",
             "\r\nTo: sips:alice@127.0.0.1\r\n",
             "\r\nVia: SIP/2.0/TLS 127.0.0.1:15061;branch=z9hG4bKp2;received=127.0.0.2;rport=15061\r\n"
             "Via: SIP/2.0/TLS 127.0.0.9;rport;branch=z9hG4bKua\r\n",
             "\r\nContact: sips:bob@127.0.0.9:5061\r\n",
             "\r\nRecord-Route: <sips:127.0.0.1:15061;lr;ftag=a>\r\n",
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
    }
    EXPECT_EQ(out.find("sip:"), std::string::npos) << out;
    // Read back, it is the same message.
    CSipMessage back;
    ASSERT_EQ(DecodeString(back, out), 0) << out;
    ASSERT_EQ(back.DecodeFields(), 0);
    EXPECT_EQ(back.via.params, std::string_view(";received=127.0.0.2;rport=15061"));
    EXPECT_EQ(back.startLine.requestUri.scheme, SipUri::e_scheme_sips);
    EXPECT_EQ(EncodeToString(back), out);
}

// Credentials of a scheme other than Digest are kept as they came, not turned into an empty
// Digest line.
TEST_F(SipMessageTest, CredentialsOfOtherSchemesAreKeptAsReceived) {
    for (const char* line :
         {"Authorization: Basic YWxpY2U6c2VjcmV0", "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.x",
          "Proxy-Authorization: NTLM TlRMTVNTUAADAAAA"}) {
        SCOPED_TRACE(line);
        CSipMessage m;
        ASSERT_EQ(DecodeString(m, std::string("REGISTER sip:127.0.0.1 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 127.0.0.9:5060;branch=z9hG4bKa\r\n"
                                              "From: <sip:bob@127.0.0.1>;tag=a\r\n"
                                              "To: <sip:bob@127.0.0.1>\r\n"
                                              "Call-ID: c8\r\n"
                                              "CSeq: 2 REGISTER\r\n") +
                                      line + "\r\nContent-Length: 0\r\n\r\n"),
                  0);
        m.DecodeFields();
        const std::string out = EncodeToString(m);
        EXPECT_NE(out.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Digest"), std::string::npos) << out;
    }
}

// Messages as phones and servers send them, decoded and encoded again, lose nothing: every Route
// line, every value of a Record-Route line, Contact parameters (also a response's), headers the
// codec keeps no record of, and bodies of any type. Read back, the encoding is the same again.
TEST_F(SipMessageTest, ReencodingKeepsEveryHeaderAndBody) {
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> mustKeep;  // text the encoding holds
    };
    const std::string dialog =
        "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK1;rport\r\n"
        "From: <sip:bob@example.net>;tag=a1\r\nTo: <sip:alice@example.net>;tag=b2\r\n"
        "Call-ID: k9@10.0.0.2\r\n";
    const Case cases[] = {
        {"routes and record-routes",
         "INVITE sip:alice@10.0.0.1 SIP/2.0\r\n" + dialog +
             "CSeq: 3 INVITE\r\n"
             "Route: <sip:p1.example.net;lr>\r\n"
             "Route: <sip:p2.example.net;lr>\r\n"
             "Record-Route: <sip:p3.example.net;lr>, <sip:p4.example.net;lr;ftag=x>\r\n"
             "Record-Route: <sip:p5.example.net;lr>\r\n"
             "Content-Length: 0\r\n\r\n",
         {"sip:p1.example.net;lr", "sip:p2.example.net;lr", "sip:p3.example.net;lr",
          "<sip:p4.example.net;lr;ftag=x>", "sip:p5.example.net;lr"}},
        {"registration answer with contact parameters",
         "SIP/2.0 200 OK\r\n" + dialog +
             "CSeq: 2 REGISTER\r\n"
             "Contact: "
             "<sip:alice@10.0.0.1:5062;ob>;expires=600;+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-"
             "000A95A0E128>\";reg-id=1\r\n"
             "Date: Mon, 14 Dec 2026 10:00:00 GMT\r\n"
             "Server: kamailio (5.6)\r\n"
             "Content-Length: 0\r\n\r\n",
         {"Contact: "
          "<sip:alice@10.0.0.1:5062;ob>;expires=600;+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-"
          "000A95A0E128>\";reg-id=1\r\n",
          "Date: Mon, 14 Dec 2026 10:00:00 GMT\r\n", "Server: kamailio (5.6)\r\n"}},
        {"answer to an invite with its contact",
         "SIP/2.0 200 OK\r\n" + dialog +
             "CSeq: 3 INVITE\r\n"
             "Contact: <sip:alice@10.0.0.1:5062;transport=udp>;+sip.instance=\"<urn:uuid:1>\"\r\n"
             "Allow-Events: talk, hold\r\n"
             "P-Asserted-Identity: <sip:+15551234@example.net>\r\n"
             "X-Custom: kept as it came\r\n"
             "Content-Length: 0\r\n\r\n",
         {"Contact: <sip:alice@10.0.0.1:5062;transport=udp>;+sip.instance=\"<urn:uuid:1>\"\r\n",
          "Allow-Events: talk, hold\r\n", "P-Asserted-Identity: <sip:+15551234@example.net>\r\n",
          "X-Custom: kept as it came\r\n"}},
        {"two challenges and an unknown body",
         "SIP/2.0 401 Unauthorized\r\n" + dialog +
             "CSeq: 4 MESSAGE\r\n"
             "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", algorithm=SHA-256\r\n"
             "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", algorithm=MD5\r\n"
             "Content-Type: application/pidf+xml\r\n"
             "Content-Length: 12\r\n\r\n<presence/>\n",
         {"algorithm=SHA-256", "algorithm=MD5", "Content-Type: application/pidf+xml\r\n",
          "Content-Length: 12\r\n", "\r\n\r\n<presence/>\n"}},
        {"a contact whose expires is on a folded line",
         "SIP/2.0 200 OK\r\n" + dialog +
             "CSeq: 2 REGISTER\r\n"
             "Contact: <sip:alice@10.0.0.1:5062>\r\n"
             "  ;expires=600\r\n"
             "Content-Length: 0\r\n\r\n",
         {"expires=600"}},
        {"min-expires, reply-to and a folded unknown header",
         "SIP/2.0 423 Interval Too Brief\r\n" + dialog +
             "CSeq: 5 REGISTER\r\n"
             "Min-Expires: 120\r\n"
             "Reply-To: <sip:bob@example.net>\r\n"
             "Warning: 399 example.net \"long\r\n"
             " text\"\r\n"
             "Content-Length: 0\r\n\r\n",
         {"Min-Expires: 120\r\n", "Reply-To: <sip:bob@example.net>\r\n", "Warning: 399 example.net \"long"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSipMessage m;
        ASSERT_EQ(DecodeString(m, c.message), 0);
        const std::string out = EncodeToString(m);
        for (const std::string& keep : c.mustKeep) {
            EXPECT_NE(out.find(keep), std::string::npos) << keep << "\nin\n" << out;
        }
        EXPECT_EQ(out.find("Contact: sip:\r\n"), std::string::npos) << out;
        CSipMessage back;
        ASSERT_EQ(DecodeString(back, out), 0) << out;
        EXPECT_EQ(back.MaskA(), m.MaskA());
        EXPECT_EQ(back.MaskB(), m.MaskB());
        EXPECT_EQ(EncodeToString(back), out);
    }
}

TEST_F(SipMessageTest, CompactEncodeUsesShortNames) {
    CSipMessage m;
    ASSERT_EQ(DecodeString(m, ReadData("invite_sdp.sip")), 0);
    m.DecodeFields();
    m.sdp.SetDescriptions(m.sdp.parsedDescriptions);
    // Received lines go out as they came; the compact names are those of restated records.
    for (SipHeader* h : std::initializer_list<SipHeader*>{&m.from, &m.to, &m.callId, &m.via, &m.contact,
                                                          &m.supported, &m.contentType, &m.cseq}) {
        h->raw = false;
    }
    char buffer[2048];
    const int n = m.Encode(buffer, sizeof buffer, true);
    ASSERT_GT(n, 0);
    const std::string text(buffer, static_cast<std::size_t>(n));
    for (const char* line : {"\r\nf: ", "\r\nt: ", "\r\ni: ", "\r\nv: ", "\r\nm: ", "\r\nk: ", "\r\nl: ",
                             "\r\nc: application/sdp\r\n", "\r\nCSeq: 1 INVITE\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    CSipMessage again;
    ASSERT_EQ(again.Decode(buffer, n), 0);
    EXPECT_EQ(again.MaskA(), m.MaskA());
}

// The body kind comes from each message's own Content-Type; nothing carries over.
TEST_F(SipMessageTest, BodyKindFromEachMessagesOwnContentType) {
    const std::string head =
        "INFO sip:a@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK1\r\n"
        "From: <sip:b@10.0.0.2>;tag=1\r\nTo: <sip:a@10.0.0.1>;tag=2\r\nCall-ID: x\r\nCSeq: 2 INFO\r\n";
    struct Case {
        const char* contentType;  // null: no Content-Type line
        const char* body;
        int result;
        int kind;
        bool sdp;
    };
    const Case cases[] = {
        {"application/sdp", "v=0\r\nc=IN IP4 10.0.0.2\r\nm=audio 4000 RTP/AVP 0\r\n", 0, e_body_sdp, true},
        {"Application/SDP ; charset=x", "v=0\r\nm=audio 4000 RTP/AVP 8\r\n", 0, e_body_sdp, true},
        // An empty Content-Type after an SDP message is not SDP.
        {"", "v=0\r\nm=audio 4000 RTP/AVP 0\r\n", -1, e_body_unknown, false},
        {nullptr, "v=0\r\nm=audio 4000 RTP/AVP 0\r\n", -1, e_body_unknown, false},
        // A leading part of a known type is not that type.
        {"application/sd", "v=0\r\n", 0, e_body_unknown, false},
        {"application/dtmf-relay", "Signal=1\r\nDuration=100\r\n", 0, e_body_dtmf_relay, false},
        {"text/plain", "hello", 0, e_body_plain, false},
        {"application/text", "hello", 0, e_body_text, false},
        {"application/BuddyControl+xml", "<x/>", 0, e_body_buddy_control, false},
        {"multipart/mixed;boundary=7a9c", "--7a9c--\r\n", 0, e_body_unknown, false},
    };
    CSipMessage m;  // one message object reused, as the receive path does
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
        std::string text = head;
        if (c.contentType != nullptr) {
            text += std::string("Content-Type: ") + c.contentType + "\r\n";
        }
        text += "\r\n";
        text += c.body;
        ASSERT_EQ(DecodeString(m, text), c.result);
        if (c.result == 0) {
            EXPECT_EQ(m.BodyKind(), c.kind);
            EXPECT_EQ(m.HasSdp(), c.sdp);
        }
    }
    ASSERT_EQ(
        DecodeString(m, head + "Content-Type: application/dtmf-relay\r\n\r\nSignal=*\r\nDuration=80\r\n"), 0);
    EXPECT_TRUE(m.HasDtmf());
    EXPECT_EQ(m.dtmf.signal, 10);
    ASSERT_EQ(DecodeString(m, head + "Content-Type: text/plain\r\n\r\nhi there"), 0);
    EXPECT_EQ(m.text2.text, std::string_view("hi there"));
    EXPECT_TRUE(m.HasText2());
    EXPECT_FALSE(m.HasDtmf());
}

TEST_F(SipMessageTest, RefusedMessages) {
    const std::string via = "Via: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK1\r\n";
    const std::string from = "From: <sip:b@10.0.0.2>;tag=1\r\n";
    const std::string to = "To: <sip:a@10.0.0.1>\r\n";
    const std::string callId = "Call-ID: x@y\r\n";
    const std::string cseq = "CSeq: 2 OPTIONS\r\n";
    const std::string start = "OPTIONS sip:a@10.0.0.1 SIP/2.0\r\n";
    struct Case {
        const char* why;
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"complete", start + via + from + to + callId + cseq + "\r\n", 0},
        {"no Via", start + from + to + callId + cseq + "\r\n", -1},
        {"no From", start + via + to + callId + cseq + "\r\n", -1},
        {"no To", start + via + from + callId + cseq + "\r\n", -1},
        {"no Call-ID", start + via + from + to + cseq + "\r\n", -1},
        {"no CSeq", start + via + from + to + callId + "\r\n", -1},
        {"CSeq without method", start + via + from + to + callId + "CSeq: 2\r\n\r\n", -1},
        {"empty Call-ID", start + via + from + to + "Call-ID:\r\n" + cseq + "\r\n", -1},
        {"From without URI", start + via + "From: nobody\r\n" + to + callId + cseq + "\r\n", -1},
        {"two Call-IDs", start + via + from + to + callId + "i: other@y\r\n" + cseq + "\r\n", -1},
        {"two CSeqs", start + via + from + to + callId + cseq + cseq + "\r\n", -1},
        {"two Content-Lengths",
         start + via + from + to + callId + cseq + "l: 2\r\nContent-Length: 1\r\n\r\nab", -1},
        {"Content-Length past the end",
         start + via + from + to + callId + cseq + "Content-Length: 10\r\n\r\nab", -1},
        {"negative Content-Length", start + via + from + to + callId + cseq + "Content-Length: -1\r\n\r\n",
         -1},
        {"body without Content-Type", start + via + from + to + callId + cseq + "\r\nabc", -1},
        {"bad start line", "HELLO\r\n" + via + from + to + callId + cseq + "\r\n", -1},
        {"not SIP at all", "\x16\x03\x01\x02\x00\x01", -1},
        // Bytes after Content-Length are not part of the message (UDP framing).
        {"trailing bytes", start + via + from + to + callId + cseq + "Content-Length: 0\r\n\r\nINVITE junk",
         0},
        // LF-only line ends.
        {"LF line ends",
         "OPTIONS sip:a@10.0.0.1 SIP/2.0\nVia: SIP/2.0/UDP 10.0.0.2\nFrom: <sip:b@h>;tag=1\n"
         "To: <sip:a@h>\nCall-ID: x\nCSeq: 1 OPTIONS\n\n",
         0},
        {"no empty line", start + via + from + to + callId + cseq, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CSipMessage m;
        EXPECT_EQ(DecodeString(m, c.text), c.result);
    }
    CSipMessage m;
    EXPECT_EQ(m.Decode(nullptr), -1);
    char empty[] = "";
    EXPECT_EQ(m.Decode(empty), -1);
}

// A message of 2047 bytes fits the 2048-byte send buffer with its NUL; one more byte does not.
TEST_F(SipMessageTest, TheTwoThousandFortySevenByteLimit) {
    CSipMessage m;
    ASSERT_EQ(DecodeString(m, ReadData("bye.sip")), 0);
    ASSERT_EQ(m.DecodeFields(), 0);
    const int base = static_cast<int>(EncodeToString(m).size());
    m.SetMaskA(SipBit(e_hA_x_utinfo));
    m.utInfo.value = "";
    const int withEmpty = static_cast<int>(EncodeToString(m).size());
    ASSERT_GT(withEmpty, base);

    m.utInfo.value = std::string(static_cast<std::size_t>(2047 - withEmpty), 'x');
    std::string text = EncodeToString(m);
    ASSERT_EQ(text.size(), 2047u);
    CSipMessage back;
    ASSERT_EQ(DecodeString(back, text), 0);
    ASSERT_EQ(back.DecodeFields(), 0);
    EXPECT_EQ(back.utInfo.value.Length(), 2047 - withEmpty);

    m.utInfo.value = std::string(static_cast<std::size_t>(2048 - withEmpty), 'x');
    EXPECT_EQ(EncodeToString(m), "<fail>");
    // A buffer larger than the text is never written past.
    std::string guarded(4096, '#');
    EXPECT_EQ(m.Encode(guarded.data(), 2048), -1);
    EXPECT_EQ(guarded.find_first_not_of('#', 2048), std::string::npos);

    // An SDP that does not fit its scratch buffer fails the encode.
    CSipMessage big;
    ASSERT_EQ(DecodeString(big, ReadData("invite_sdp.sip")), 0);
    big.DecodeFields();
    std::vector<CMediaDes> many(30, LocalAudio());
    big.sdp.SetDescriptions(many);
    EXPECT_EQ(EncodeToString(big, 4096), "<fail>");
}

TEST_F(SipMessageTest, CopyKeepsRecordsMasksAndFlags) {
    CSipMessage m;
    ASSERT_EQ(DecodeString(m, ReadData("200_sdp.sip")), 0);
    CSipMessage kept;
    kept.Copy(m);
    m.Reset();
    EXPECT_EQ(m.MaskA(), 0u);
    EXPECT_FALSE(m.HasSdp());
    EXPECT_TRUE(kept.HasSdp());
    EXPECT_TRUE(kept.HasRouteSet());
    EXPECT_EQ(kept.callId.value, std::string_view("52120114171234567891@192.168.1.20"));
    EXPECT_TRUE(kept.HasA(e_hA_record_route));
    EXPECT_EQ(kept.sdp.parsedDescriptions.size(), 1u);
}
