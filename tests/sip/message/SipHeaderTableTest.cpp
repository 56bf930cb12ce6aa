// Header lines against the record and presence bit they fill when a message is decoded.
#include <gtest/gtest.h>

#include <string>

#include "sip/message/CSipMessage.h"

namespace {

// Start of every message these tests decode: a request line plus the five mandatory headers Via,
// From, To, Call-ID and CSeq, with no Content-Length. Each test case therefore starts from a known
// set of presence bits and adds only what it is testing.
const char kHead[] =
    "OPTIONS sip:bob@10.0.0.2 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
    "From: <sip:alice@10.0.0.1>;tag=1\r\n"
    "To: <sip:bob@10.0.0.2>\r\n"
    "Call-ID: c1@10.0.0.1\r\n"
    "CSeq: 1 OPTIONS\r\n";

// Decodes the mandatory headers plus `extra` (lines with CR LF) and an empty body.
int DecodeWith(CSipMessage& m, const std::string& extra, std::string head = kHead) {
    // The trailing CR LF after `extra` makes the blank line that ends the header section, so the
    // body is empty. `extra` must already end its own lines with CR LF, or its last line would run
    // into that blank line.
    std::string text = head + extra + "\r\n";
    // Returns Decode's result unchanged; every caller requires 0, so a decode failure stops that
    // case before any field is read.
    return m.Decode(text.data(), static_cast<int>(text.size()));
}

// One row of the header table: a header line, the presence mask it belongs to ('A' or 'B'), and
// the bit index inside that mask.
struct LineCase {
    const char* line;
    // 'A' selects MaskA; any other value is checked against MaskB.
    char table;
    // Bit index passed to SipBit, so the expected mask value is SipBit(bit) and not the raw index.
    int bit;
    // The record that keeps the line (null when the line is not kept).
    const SipHeader* (*record)(const CSipMessage&);
};

}  // namespace

TEST(SipHeaderTable, EachLineSetsItsBitAndFillsItsRecord) {
    // Compact forms such as "m:", "c:", "s:" and "k:" must set the same bit and fill the same
    // record as their long names. Proxy-Require, when it is the only list line, is read through
    // the require record, as the list test below also shows.
    const LineCase cases[] = {
        {"Allow: INVITE, ACK", 'A', e_hA_allow,
         [](const CSipMessage& m) -> const SipHeader* { return &m.allow; }},
        {"Authorization: Digest username=\"a\"", 'A', e_hA_authorization,
         [](const CSipMessage& m) -> const SipHeader* { return &m.authorization; }},
        {"Call-Info: <http://x>", 'A', e_hA_call_info, nullptr},
        {"Contact: <sip:a@10.0.0.1>", 'A', e_hA_contact,
         [](const CSipMessage& m) -> const SipHeader* { return &m.contact; }},
        {"m: <sip:a@10.0.0.1>", 'A', e_hA_contact,
         [](const CSipMessage& m) -> const SipHeader* { return &m.contact; }},
        {"c: text/plain", 'A', e_hA_content_type,
         [](const CSipMessage& m) -> const SipHeader* { return &m.contentType; }},
        {"Date: Sat, 13 Nov 2010 23:29:00 GMT", 'A', e_hA_date, nullptr},
        {"Expires: 60", 'A', e_hA_expires,
         [](const CSipMessage& m) -> const SipHeader* { return &m.expires; }},
        {"Max-Forwards: 70", 'A', e_hA_max_forwards,
         [](const CSipMessage& m) -> const SipHeader* { return &m.maxForwards; }},
        {"Min-Expires: 600", 'A', e_hA_min_expires,
         [](const CSipMessage& m) -> const SipHeader* { return &m.minExpires; }},
        {"Organization: x", 'A', e_hA_organization, nullptr},
        {"Priority: urgent", 'A', e_hA_priority, nullptr},
        {"Proxy-Authenticate: Digest realm=\"r\"", 'A', e_hA_proxy_authenticate,
         [](const CSipMessage& m) -> const SipHeader* { return &m.proxyAuthen; }},
        {"Proxy-Authorization: Digest username=\"a\"", 'A', e_hA_proxy_authorization,
         [](const CSipMessage& m) -> const SipHeader* { return &m.proxyAuthor; }},
        {"Proxy-Require: foo", 'A', e_hA_proxy_require,
         [](const CSipMessage& m) -> const SipHeader* { return &m.require; }},
        {"Reply-To: <sip:x@y>", 'A', e_hA_reply_to,
         [](const CSipMessage& m) -> const SipHeader* { return &m.require; }},
        {"Require: 100rel", 'A', e_hA_require,
         [](const CSipMessage& m) -> const SipHeader* { return &m.require; }},
        {"Route: <sip:10.0.0.9;lr>", 'A', e_hA_route,
         [](const CSipMessage& m) -> const SipHeader* { return &m.route; }},
        {"s: hello", 'A', e_hA_subject, nullptr},
        {"k: 100rel", 'A', e_hA_supported,
         [](const CSipMessage& m) -> const SipHeader* { return &m.supported; }},
        {"Timestamp: 54", 'A', e_hA_timestamp, nullptr},
        {"Warning: 399 x \"y\"", 'A', e_hA_warning, nullptr},
        {"WWW-Authenticate: Digest realm=\"r\"", 'A', e_hA_www_authenticate,
         [](const CSipMessage& m) -> const SipHeader* { return &m.wwwAuthen; }},
        {"User-Agent: test", 'A', e_hA_user_agent,
         [](const CSipMessage& m) -> const SipHeader* { return &m.userAgent; }},
        {"x-utinfo: 1;2", 'A', e_hA_x_utinfo,
         [](const CSipMessage& m) -> const SipHeader* { return &m.utInfo; }},
        {"Accept: application/sdp", 'B', e_hB_accept, nullptr},
        {"Accept-Encoding: gzip", 'B', e_hB_accept_encoding, nullptr},
        {"Accept-Language: en", 'B', e_hB_accept_language, nullptr},
        {"Alert-Info: <http://x>", 'B', e_hB_alert_info, nullptr},
        {"Authentication-Info: nextnonce=\"x\"", 'B', e_hB_authentication_info, nullptr},
        {"Content-Disposition: session", 'B', e_hB_content_disposition, nullptr},
        {"Content-Encoding: gzip", 'B', e_hB_content_encoding, nullptr},
        {"Content-Language: en", 'B', e_hB_content_language, nullptr},
        {"MIME-Version: 1.0", 'B', e_hB_mime_version, nullptr},
        {"Error-Info: <sip:x@y>", 'B', e_hB_error_info, nullptr},
        {"In-Reply-To: 70710@saturn", 'B', e_hB_in_reply_to, nullptr},
        {"Retry-After: 18000", 'B', e_hB_retry_after, nullptr},
        {"Server: x", 'B', e_hB_server, nullptr},
        {"Unsupported: foo", 'B', e_hB_unsupported, nullptr},
        {"RSeq: 988", 'B', e_hB_rseq, [](const CSipMessage& m) -> const SipHeader* { return &m.rseq; }},
        {"RAck: 776656 1 INVITE", 'B', e_hB_rack,
         [](const CSipMessage& m) -> const SipHeader* { return &m.rack; }},
        {"Event: presence", 'B', e_hB_event,
         [](const CSipMessage& m) -> const SipHeader* { return &m.event; }},
        {"Subscription-State: active", 'B', e_hB_subscription_state,
         [](const CSipMessage& m) -> const SipHeader* { return &m.subscriptionState; }},
        {"X-UTSINGLESI: 5", 'B', e_hB_x_utsinglesi,
         [](const CSipMessage& m) -> const SipHeader* { return &m.utSingleSi; }},
        {"Subscription-Expires: 30", 'B', e_hB_subscription_expires,
         [](const CSipMessage& m) -> const SipHeader* { return &m.subscriptionExpires; }},
        {"X-ISMARTREL: 486;cause=17;text=busy", 'B', e_hB_x_ismartrel,
         [](const CSipMessage& m) -> const SipHeader* { return &m.failReason; }},
        {"P-Asserted-Identity: \"A\" <sip:a@b>", 'B', e_hB_p_asserted_identity, nullptr},
        {"Reason: Q.850;cause=16", 'B', e_hB_reason, nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh message for each row, so bits and records from one row cannot leak into the
        // next.
        CSipMessage m;
        ASSERT_EQ(DecodeWith(m, std::string(c.line) + "\r\n"), 0);
        // Clears the five bits set by kHead's own headers. For "Allow: INVITE, ACK" the remainder
        // must then be exactly SipBit(e_hA_allow), which shows that one line sets one bit and
        // nothing else.
        const std::uint32_t maskA = m.MaskA() & ~(SipBit(e_hA_via) | SipBit(e_hA_from) | SipBit(e_hA_to) |
                                                  SipBit(e_hA_call_id) | SipBit(e_hA_cseq));
        // A row from table A must leave MaskB at zero, and a row from table B must leave the
        // filtered MaskA at zero, so a header never lands in both tables.
        if (c.table == 'A') {
            EXPECT_EQ(maskA, SipBit(c.bit));
            EXPECT_EQ(m.MaskB(), 0u);
        } else {
            EXPECT_EQ(maskA, 0u);
            EXPECT_EQ(m.MaskB(), SipBit(c.bit));
        }
        // Rows with a null record only check the bits; the decoder is not expected to keep those
        // lines.
        if (c.record != nullptr) {
            // The record keeps the whole line, name included and CR LF excluded, so View()
            // compares equal to the row's text.
            EXPECT_EQ(c.record(m)->text.View(), c.line);
        }
    }
}

// Every mandatory header is written in compact, lower-case or spaced form ("cseq :", "call-id:"
// with no space), and "l:" stands for Content-Length. All six must still set their bits and be
// parsed.
TEST(SipHeaderTable, CompactAndOddlySpelledNamesOfTheMandatoryHeaders) {
    const std::string head =
        "OPTIONS sip:bob@10.0.0.2 SIP/2.0\r\n"
        "v: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
        "f: <sip:alice@10.0.0.1>;tag=1\r\n"
        "t: <sip:bob@10.0.0.2>\r\n"
        "call-id:c1@10.0.0.1\r\n"
        "cseq : 1 OPTIONS\r\n"
        "l: 0\r\n";
    CSipMessage m;
    // An empty `extra` leaves the head's "l: 0" as the last header before the blank line.
    ASSERT_EQ(DecodeWith(m, "", head), 0);
    for (int bit : {e_hA_via, e_hA_from, e_hA_to, e_hA_call_id, e_hA_cseq, e_hA_content_length}) {
        EXPECT_TRUE(m.HasA(bit)) << bit;
    }
    // The Call-ID value is taken without the name, and the missing space after the colon does not
    // change it.
    EXPECT_EQ(m.callId.value, std::string_view("c1@10.0.0.1"));
    EXPECT_EQ(m.via.port, 5060);  // no port in the sent-by
    EXPECT_EQ(m.from.tag, std::string_view("1"));
}

// The table must match whole header names and not prefixes. "Allow-Events" must not count as
// Allow, "Too" as To, or "Fromage" as From.
TEST(SipHeaderTable, NameThatOnlyBeginsWithATableNameIsUnknown) {
    CSipMessage m;
    ASSERT_EQ(DecodeWith(m, "Allow-Events: presence\r\nToo: x\r\nFromage: brie\r\n"), 0);
    EXPECT_FALSE(m.HasA(e_hA_allow));
    EXPECT_TRUE(m.allow.text.Empty());
    // The tag still comes from kHead's From line, so "Fromage" neither failed the decode nor
    // overwrote the From record.
    EXPECT_EQ(m.from.tag, std::string_view("1"));
}

TEST(SipHeaderTable, ContactExpiresBecomesTheExpiresValue) {
    struct Case {
        const char* line;
        // False when the decoder is expected to drop the Contact text because it only carried an
        // expires parameter.
        bool contactKept;
        int expires;  // -1: bit A9 stays clear
    };
    // A numeric expires parameter moves into the Expires record and the Contact text is then left
    // empty. Any other parameter, or an expires value that is not a number, keeps the Contact line
    // and leaves the Expires bit clear.
    const Case cases[] = {
        {"Contact: <sip:alice@10.0.0.1:5062>;expires=3600", false, 3600},
        {"Contact: <sip:alice@10.0.0.1:5062>;q=0.5;expires=60", false, 60},
        {"Contact: sip:alice@10.0.0.1:5062;expires=120", false, 120},
        {"Contact: <sip:alice@10.0.0.1:5062>", true, -1},
        // Parameters other than expires: the Contact is kept, the parameters ignored.
        {"Contact: <sip:alice@10.0.0.1:5062>;+sip.instance=\"<urn:x>\";q=0.3", true, -1},
        {"Contact: <sip:alice@10.0.0.1:5062;transport=udp>", true, -1},
        // An expires that is no number is not taken.
        {"Contact: <sip:alice@10.0.0.1:5062>;expires=soon", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CSipMessage m;
        ASSERT_EQ(DecodeWith(m, std::string(c.line) + "\r\n"), 0);
        // The Contact bit is set in every case, even when its text was not kept.
        EXPECT_TRUE(m.HasA(e_hA_contact));
        EXPECT_EQ(m.contact.text.Empty(), !c.contactKept);
        EXPECT_EQ(m.HasA(e_hA_expires), c.expires >= 0);
        if (c.expires >= 0) {
            EXPECT_EQ(m.expires.number, c.expires);
            // The number is already filled in during message decode. A later Decode on the Expires
            // record must succeed and leave the same value, for example 3600 stays 3600.
            EXPECT_EQ(m.expires.Decode(), 0);
            EXPECT_EQ(m.expires.number, c.expires);
        }
        if (c.contactKept) {
            // The kept Contact must still parse its URI, whether or not the URI is in angle
            // brackets and whatever parameters follow it.
            ASSERT_EQ(m.contact.Decode(), 0);
            EXPECT_EQ(m.contact.uri.user, std::string_view("alice"));
            EXPECT_EQ(m.contact.uri.port, 5062);
        }
    }
}

TEST(SipHeaderTable, RepeatedHeadersAreCollected) {
    CSipMessage m;
    // Three Via lines (the last in compact form) and three Record-Route lines, to check how
    // repeated headers are stored.
    const std::string head =
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK1\r\n"
        "Via: SIP/2.0/UDP 10.0.0.7;branch=z9hG4bK2\r\n"
        "v: SIP/2.0/TCP 10.0.0.8;branch=z9hG4bK3\r\n"
        "From: <sip:alice@10.0.0.1>;tag=1\r\n"
        "To: <sip:bob@10.0.0.2>;tag=2\r\n"
        "Call-ID: c1@10.0.0.1\r\n"
        "CSeq: 1 INVITE\r\n"
        "Record-Route: <sip:10.0.0.9:5070;lr>\r\n"
        "Record-Route: <sip:10.0.0.10;lr>\r\n"
        "Record-Route: <sip:10.0.0.11;lr>\r\n"
        "Proxy-Require: a\r\n"
        "Require: 100rel\r\n";
    ASSERT_EQ(DecodeWith(m, "", head), 0);
    // Host, port and branch come only from the first Via; port 5062 is read from its sent-by.
    EXPECT_EQ(m.via.host, std::string_view("10.0.0.1"));
    EXPECT_EQ(m.via.port, 5062);
    EXPECT_EQ(m.via.branch, std::string_view("z9hG4bK1"));
    // Later Via lines are kept raw, names included and joined by CR LF, with no trailing CR LF
    // after the last one.
    EXPECT_EQ(m.via.furtherVias,
              std::string_view(
                  "Via: SIP/2.0/UDP 10.0.0.7;branch=z9hG4bK2\r\nv: SIP/2.0/TCP 10.0.0.8;branch=z9hG4bK3"));
    EXPECT_TRUE(m.HasRouteSet());
    // firstPart holds only the value of the first Record-Route. secondPart holds the later lines
    // whole and, unlike furtherVias, ends with CR LF.
    EXPECT_EQ(m.recordRoute.firstPart, std::string_view("<sip:10.0.0.9:5070;lr>"));
    EXPECT_EQ(m.recordRoute.secondPart,
              std::string_view("Record-Route: <sip:10.0.0.10;lr>\r\nRecord-Route: <sip:10.0.0.11;lr>\r\n"));
    ASSERT_EQ(m.recordRoute.Decode(), 0);
    EXPECT_EQ(m.recordRoute.host, std::string_view("10.0.0.9"));
    EXPECT_EQ(m.recordRoute.port, 5070);
    EXPECT_TRUE(m.recordRoute.looseRoute);
    ASSERT_EQ(m.require.Decode(), 0);
    EXPECT_EQ(m.require.value, std::string_view("100rel"));  // the last of Proxy-Require/Require
}

// The lines of a list header make one list (RFC 3261 7.3.1): a second Require must not hide the
// 100rel of the first, and a Proxy-Require or Reply-To line must not replace a Require.
TEST(SipHeaderTable, ListHeaderLinesAreJoined) {
    // Expected joined values; an empty string means that header did not appear.
    struct Case {
        const char* lines;
        const char* require;
        const char* supported;
    };
    // Same-name lines are joined with ", " in the order received, and surrounding spaces are
    // trimmed ("  100rel " becomes "100rel"). A folded line continues its list, and "k:" merges
    // with Supported. Proxy-Require fills require only when no Require line is present, whatever
    // order they come in.
    const Case cases[] = {
        {"Require: 100rel\r\nRequire: timer\r\n", "100rel, timer", ""},
        {"Require: timer\r\nSupported: path\r\nRequire:  100rel \r\n", "timer, 100rel", "path"},
        {"Require: 100rel\r\nReply-To: <sip:x@h>\r\nProxy-Require: foo\r\n", "100rel", ""},
        {"Proxy-Require: foo\r\nRequire: 100rel\r\n", "100rel", ""},
        {"Proxy-Require: foo\r\n", "foo", ""},
        {"Require: 100rel,\r\n precondition\r\nRequire: timer\r\n", "100rel, precondition, timer", ""},
        {"k: timer\r\nSupported: 100rel, path\r\n", "", "timer, 100rel, path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CSipMessage m;
        ASSERT_EQ(DecodeWith(m, c.lines), 0);
        // DecodeFields parses the stored records; the joined require and supported values are read
        // only after this call.
        ASSERT_EQ(m.DecodeFields(), 0);
        EXPECT_EQ(m.require.value, std::string_view(c.require));
        EXPECT_EQ(m.supported.value, std::string_view(c.supported));
    }
}

TEST(SipHeaderTable, FoldedLinesContinueTheirHeader) {
    CSipMessage m;
    // Each folded line starts with a space or a tab and continues the header above it, including
    // CSeq, whose method is on the folded line, and an unknown header whose continuation must not
    // be taken as a new header.
    const std::string head =
        "SIP/2.0 401 Unauthorized\r\n"
        "Via: SIP/2.0/UDP\r\n"
        "  10.0.0.1:5062;branch=z9hG4bK1\r\n"
        "From: <sip:alice@10.0.0.1>\r\n"
        " ;tag=1\r\n"
        "To: <sip:alice@10.0.0.1>;tag=2\r\n"
        "Call-ID: c1@10.0.0.1\r\n"
        "CSeq: 7\r\n"
        "\tREGISTER\r\n"
        "WWW-Authenticate: Digest realm=\"example.net\",\r\n"
        "  nonce=\"abc\", algorithm=MD5\r\n"
        "X-Unknown: a\r\n"
        " continued\r\n";
    ASSERT_EQ(DecodeWith(m, "", head), 0);
    EXPECT_EQ(m.via.host, std::string_view("10.0.0.1"));
    EXPECT_EQ(m.from.tag, std::string_view("1"));
    // "7" and "\tREGISTER" join into one CSeq value, giving number 7 and method register.
    EXPECT_EQ(m.cseq.number, 7);
    EXPECT_EQ(m.cseq.method, e_req_register);
    // The realm, nonce and algorithm are split across a fold, so they parse only if the
    // continuation was joined into the header's text.
    ASSERT_EQ(m.wwwAuthen.Decode(), 0);
    EXPECT_EQ(m.wwwAuthen.realm, std::string_view("example.net"));
    EXPECT_EQ(m.wwwAuthen.nonce, std::string_view("abc"));
    EXPECT_EQ(m.wwwAuthen.algorithm, std::string_view("MD5"));
}
