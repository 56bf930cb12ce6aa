// The adapter between the codec's records and the user agent: body text, lines kept unchanged,
// route entries and option tags.
#include "sip/stack/SipMessageAdapter.h"

#include <gtest/gtest.h>

namespace {

using namespace SipMessageAdapter;

const std::string kHead =
    "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
    "From: <sip:bob@127.0.0.1>;tag=a\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: c1\r\nCSeq: 1 OPTIONS\r\n";

bool DecodeText(CSipMessage& m, std::string text) {
    return m.Decode(text.data(), static_cast<int>(text.size())) == 0;
}

TEST(SipMessageAdapter, BodyTextFollowsTheCodecsFraming) {
    struct Case {
        std::string text;
        std::string body;
    };
    const Case cases[] = {
        {kHead + "Content-Type: text/plain\r\nContent-Length: 4\r\n\r\nabcdEXTRA", "abcd"},
        {kHead + "Content-Type: text/plain\r\n\r\nall of it\r\n", "all of it\r\n"},
        {kHead + "Content-Length: 0\r\n\r\n", ""},
        {kHead + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n\r\n\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        CSipMessage m;
        ASSERT_TRUE(DecodeText(m, c.text)) << c.text;
        EXPECT_EQ(BodyText(c.text, m), c.body) << c.text;
    }
    // Line ends of LF only, as the codec accepts them.
    std::string lf = kHead + "Content-Type: text/plain\r\nContent-Length: 3\r\n\r\nxyz";
    for (size_t p = lf.find("\r\n"); p != std::string::npos; p = lf.find("\r\n", p)) {
        lf.erase(p, 1);
    }
    CSipMessage m;
    ASSERT_TRUE(DecodeText(m, lf));
    EXPECT_EQ(BodyText(lf, m), "xyz");
}

TEST(SipMessageAdapter, ResponsesRepeatEveryViaAndRecordRouteLine) {
    const std::string invite =
        "INVITE sip:alice@127.0.0.1 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKp2;received=127.0.0.1;rport=15060\r\n"
        "Via: SIP/2.0/UDP 127.0.0.7;branch=z9hG4bKp1, SIP/2.0/UDP 127.0.0.9:5062;branch=z9hG4bKuac\r\n"
        "Record-Route: <sip:127.0.0.1:15060;lr;ftag=a>, <sip:127.0.0.7;lr>\r\n"
        "From: \"Bob\" <sip:bob@127.0.0.1>;tag=a\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: c2\r\n"
        "CSeq: 7 INVITE\r\nrecord-route: <sip:127.0.0.8;lr>\r\nContent-Length: 0\r\n\r\n";
    CSipMessage in;
    ASSERT_TRUE(DecodeText(in, invite));
    in.DecodeFields();
    EXPECT_EQ(RouteEntries(in.recordRoute),
              (std::vector<std::string>{"<sip:127.0.0.1:15060;lr;ftag=a>", "<sip:127.0.0.7;lr>",
                                        "<sip:127.0.0.8;lr>"}));

    CSipMessage out;
    out.startLine.kind = SipResponseKind(180);
    out.startLine.statusCode = 180;
    out.from = in.from;
    out.from.raw = true;
    out.to = in.to;
    out.to.raw = true;
    out.cseq = in.cseq;
    out.callId = in.callId;
    out.via = in.via;
    KeepAllLines(out.via);
    out.recordRoute = in.recordRoute;
    KeepAllLines(out.recordRoute);
    out.SetMaskA(SipBit(e_hA_record_route));
    char buffer[CSipMessage::kMaxMessage];
    const int n = out.Encode(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const std::string text(buffer, static_cast<size_t>(n));
    EXPECT_NE(
        text.find("\r\nVia: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKp2;received=127.0.0.1;rport=15060\r\n"
                  "Via: SIP/2.0/UDP 127.0.0.7;branch=z9hG4bKp1, SIP/2.0/UDP "
                  "127.0.0.9:5062;branch=z9hG4bKuac\r\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nRecord-Route: <sip:127.0.0.1:15060;lr;ftag=a>, <sip:127.0.0.7;lr>\r\n"
                        "record-route: <sip:127.0.0.8;lr>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nFrom: \"Bob\" <sip:bob@127.0.0.1>;tag=a\r\n"), std::string::npos) << text;
    // What the codec reads back is the same set of Vias.
    CSipMessage back;
    ASSERT_TRUE(DecodeText(back, text)) << text;
    EXPECT_EQ(back.via.branch.Str(), "z9hG4bKp2");
    EXPECT_EQ(RouteEntries(back.recordRoute).size(), 3u);
}

TEST(SipMessageAdapter, OptionTags) {
    EXPECT_TRUE(ListsOption("100rel", "100rel"));
    EXPECT_TRUE(ListsOption("timer, 100REL", "100rel"));
    EXPECT_FALSE(ListsOption("100relx,timer", "100rel"));
    EXPECT_FALSE(ListsOption("", "100rel"));
}

}  // namespace
