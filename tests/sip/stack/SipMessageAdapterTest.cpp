// The adapter between the codec's records and the user agent: body text, option tags, Contacts.
#include "sip/stack/SipMessageAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace SipMessageAdapter;

// The start line and mandatory headers only. Each case appends its own Content-Type,
// Content-Length and body.
const std::string kHead =
    "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
    "From: <sip:bob@127.0.0.1>;tag=a\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: c1\r\nCSeq: 1 OPTIONS\r\n";

bool DecodeText(CSipMessage& m, std::string text) {
    // Decode reports success as 0. Any other value fails the ASSERT before BodyText runs.
    return m.Decode(text.data(), static_cast<int>(text.size())) == 0;
}

TEST(SipMessageAdapter, BodyTextFollowsTheCodecsFraming) {
    struct Case {
        std::string text;
        std::string body;
    };
    // Content-Length 4 cuts "abcdEXTRA" to "abcd". Without a Content-Length the body runs to the
    // end of the text. A length of 0 gives empty. A length of 2 keeps only the first CRLF after
    // the blank line.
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
    // Erasing one character at p removes the CR, and the next search starts at p, where the LF now
    // sits. Each CRLF is thus shortened once, so "\r\n\r\n" becomes "\n\n".
    for (size_t p = lf.find("\r\n"); p != std::string::npos; p = lf.find("\r\n", p)) {
        lf.erase(p, 1);
    }
    CSipMessage m;
    ASSERT_TRUE(DecodeText(m, lf));
    EXPECT_EQ(BodyText(lf, m), "xyz");
}

TEST(SipMessageAdapter, OptionTags) {
    EXPECT_TRUE(ListsOption("100rel", "100rel"));
    // Tags match case-insensitively, and the space after the comma is skipped.
    EXPECT_TRUE(ListsOption("timer, 100REL", "100rel"));
    // A tag must match a whole token, so "100relx" does not count.
    EXPECT_FALSE(ListsOption("100relx,timer", "100rel"));
    EXPECT_FALSE(ListsOption("", "100rel"));
}

}  // namespace

// Every Contact of a 3xx, in the order listed, however many lines and entries name them.
TEST(SipMessageAdapter, ContactUrisListsEveryContactInOrder) {
    struct Case {
        std::string headers;
        std::vector<std::string> uris;
    };
    // The cases cover: parameters after the URI are dropped, a quoted display name's comma does
    // not split entries, compact "m:" counts, a tel: URI is skipped, the header name may be any
    // case, a continuation line joins entries, "*" gives nothing and X-Contact is ignored.
    const Case cases[] = {
        {"Contact: <sip:carol@127.0.0.1:5070>\r\n", {"sip:carol@127.0.0.1:5070"}},
        {"Contact: <sip:carol@127.0.0.1:5070>;expires=60\r\n", {"sip:carol@127.0.0.1:5070"}},
        {"Contact: \"Carol, C\" <sip:carol@h1;transport=tcp>;q=0.7, sip:dave@h2;q=0.5\r\n",
         {"sip:carol@h1;transport=tcp", "sip:dave@h2"}},
        {"Contact: <sip:a@h1>\r\nm: <sip:b@h2>;expires=30, <tel:+1555>\r\n", {"sip:a@h1", "sip:b@h2"}},
        {"Contact: <sip:a@h1>;expires=30\r\ncontact: <sip:b@h2>\r\nSubject: x\r\nCONTACT: <sip:c@h3>\r\n",
         {"sip:a@h1", "sip:b@h2", "sip:c@h3"}},
        {"Contact: <sip:a@h1>,\r\n <sip:b@h2>\r\n", {"sip:a@h1", "sip:b@h2"}},
        {"Contact: *\r\nX-Contact: <sip:x@h9>\r\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        // The 19-byte body is itself "Contact: <sip:z@h0>". ContactUris must stop at the header
        // block and never list it.
        const std::string text =
            "SIP/2.0 302 Moved Temporarily\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
            "From: <sip:bob@127.0.0.1>;tag=a\r\nTo: <sip:alice@127.0.0.1>;tag=b\r\n"
            "Call-ID: c1\r\nCSeq: 1 INVITE\r\n" +
            c.headers + "Content-Length: 19\r\n\r\nContact: <sip:z@h0>";
        EXPECT_EQ(ContactUris(text), c.uris);
        // Line ends of LF only, as the codec accepts them.
        std::string lf = text;
        // The same CR stripping as above, so every case must also hold with LF-only line ends.
        for (size_t p = lf.find("\r\n"); p != std::string::npos; p = lf.find("\r\n", p)) {
            lf.erase(p, 1);
        }
        EXPECT_EQ(ContactUris(lf), c.uris);
    }
}
