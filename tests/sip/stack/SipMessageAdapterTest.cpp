// The adapter between the codec's records and the user agent: body text and option tags.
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

TEST(SipMessageAdapter, OptionTags) {
    EXPECT_TRUE(ListsOption("100rel", "100rel"));
    EXPECT_TRUE(ListsOption("timer, 100REL", "100rel"));
    EXPECT_FALSE(ListsOption("100relx,timer", "100rel"));
    EXPECT_FALSE(ListsOption("", "100rel"));
}

}  // namespace
