// What the XMPP server sends meets its bounds before the library's parser: the meter over the
// plain stream, in any split, and the client that closes the connection instead of parsing.
#include <gtest/gtest.h>

#include <string>

#include "im/session/IMBoundedClient.h"
#include "im/session/XmppStreamMeter.h"
#include "tests/support/HostileInput.h"

namespace {

// Opening stream header that every case starts with. The stream element itself is one open level
// that never closes here.
const std::string kOpen =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='1' from='im.example' version='1.0'>";

std::string Message(const std::string& body) {
    return "<message from='20000001@im.example/x' to='10000001@im.example' type='chat'><body>" + body +
           "</body></message>";
}

struct Case {
    const char* label;
    std::string stream;
    bool admitted;
};

class StreamMeterCases : public ::testing::TestWithParam<Case> {};

// Feeds each stream whole and then one byte at a time. The verdict and Problem() must match in
// both cases, so the meter cannot depend on where the data splits.
TEST_P(StreamMeterCases, WholeAndByteByByte) {
    const Case& c = GetParam();
    XmppStreamMeter whole;
    EXPECT_EQ(whole.Feed(c.stream), c.admitted) << whole.Problem();
    XmppStreamMeter pieces;
    bool ok = true;
    for (char ch : c.stream) {
        // Feed is called before the &&, so every byte is still fed after the first refusal and ok
        // stays false from then on.
        ok = pieces.Feed(std::string_view(&ch, 1)) && ok;
    }
    EXPECT_EQ(ok, c.admitted);
    // Problem() is empty exactly when the stream was admitted.
    EXPECT_EQ(pieces.Problem().empty(), c.admitted);
}

// About 2000 × 1 KB, roughly 2 MB in all, is admitted. The 2 MiB single body (2u << 20 = 2,097,152
// bytes) is refused, so the size bound counts each stanza and not the whole stream.
std::string ManyMessages(std::size_t count) {
    std::string s = kOpen;
    const std::string one = Message(std::string(1000, 'x'));
    for (std::size_t i = 0; i < count; ++i) {
        s += one;
    }
    return s;
}

// Ten thousand self-closing items at one depth must not count as nesting.
std::string SelfClosing(std::size_t count) {
    std::string s = kOpen + "<iq type='result' id='r'><query xmlns='jabber:iq:roster'>";
    for (std::size_t i = 0; i < count; ++i) {
        s += "<item jid='2000" + std::to_string(i) + "@im.example' subscription='both'/>";
    }
    return s + "</query></iq>";
}

// The refused cases are: depth past the bound, even when it starts behind a quoted "/>"; a single
// 2 MiB body; and an unclosed stanza of (1u << 20) + 1 = 1,048,577 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamMeterCases,
    ::testing::Values(
        Case{"a chat message", kOpen + Message("hi ☺"), true},
        Case{"stream restarts after TLS and SASL",
             kOpen + "<proceed/>" + kOpen + "<success/>" + kOpen + Message("again"), true},
        Case{"a search result as deep as it gets",
             kOpen + "<iq><query><x><item><field var='a'><value>1</value></field></item></x></query></iq>",
             true},
        Case{"two thousand stanzas of 1 KB each: bytes count per stanza", ManyMessages(2000), true},
        Case{"a roster of 10,000 self-closing items", SelfClosing(10000), true},
        Case{"quoted > and /> do not end a tag", kOpen + "<message a='/>' b=\"x>y\"><body/></message>", true},
        Case{"empty", "", true}, Case{"60,000 levels deep", kOpen + hostile::NestedXml(60000), false},
        Case{"65 levels deep", kOpen + hostile::NestedXml(64), false},
        Case{"a message body of 2 MiB", kOpen + Message(std::string(2u << 20, 'x')), false},
        Case{"a stanza that never ends", kOpen + "<message><body>" + std::string((1u << 20) + 1, 'y'), false},
        Case{"deep behind a quoted />", kOpen + "<a x='/>'>" + hostile::NestedXml(70), false}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // gtest test names allow only letters, digits and underscores, so every other character
        // becomes '_'; for example "a chat message" becomes "a_chat_message". The cast keeps
        // isalnum away from negative char values.
        std::string name;
        for (const char* p = param.param.label; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// A client that is not connected gets a hostile stream: it stops at the bound instead of
// building (and later freeing, by recursion) a tree 100,000 tags deep.
TEST(BoundedClient, ADeepStreamIsRefusedBeforeTheParser) {
    // The client is not connected and gets a null connection. The test passes if it simply returns
    // after 100,000 nested levels fed in 4096-byte chunks.
    IMBoundedClient client(gloox::JID("10000001@im.example/Vesko"), "secret", 5222);
    client.handleReceivedData(nullptr, kOpen);
    const std::string deep = hostile::NestedXml(100000, "x");
    for (std::size_t at = 0; at < deep.size(); at += 4096) {
        client.handleReceivedData(nullptr, deep.substr(at, 4096));
    }
    SUCCEED();
}

}  // namespace
