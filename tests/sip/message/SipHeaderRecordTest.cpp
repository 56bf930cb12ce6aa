// Header records on their own: fields parsed from a line, and the line built from fields.
#include <gtest/gtest.h>

#include <string>

#include "sip/message/CSipMessage.h"

namespace {
// Writes one header record into a 512-byte buffer; compact asks for the short header name (f:, v:,
// l:), and a negative count becomes "<fail>".
std::string Encoded(SipHeader& h, bool compact = false) {
    char buffer[512];
    const int n = h.Encode(buffer, sizeof buffer, compact);
    return n < 0 ? "<fail>" : std::string(buffer, static_cast<std::size_t>(n));
}
}  // namespace

// The scheme is matched in any case while user and host keep theirs. A user part may hold ';' and
// an escaped '@', an IPv6 host keeps its brackets, and port is 0 when none is written. On a
// refused port or an empty host, the fields read before the failure stay filled, as the failing
// rows expect.
TEST(SipUri, Forms) {
    struct Case {
        const char* text;
        int result;
        const char* user;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"sip:alice@10.0.0.1:5062", 0, "alice", "10.0.0.1", 5062},
        {"sip:alice@example.com;transport=udp", 0, "alice", "example.com", 0},
        {"sip:example.com", 0, "", "example.com", 0},    // no user part
        {"sip:10.0.0.1:5060", 0, "", "10.0.0.1", 5060},  // no user part, with port
        {"SIP:Bob@Example.com", 0, "Bob", "Example.com", 0},
        {"sip:user;par=u%40example.net@example.com", 0, "user;par=u%40example.net", "example.com", 0},
        {"sip:a@[2001:db8::1]:5070", 0, "a", "[2001:db8::1]", 5070},
        {"sip:alice@10.0.0.1:99999", -1, "alice", "10.0.0.1", 0},
        {"sip:alice@10.0.0.1:abc", -1, "alice", "10.0.0.1", 0},
        {"sip:alice@", -1, "alice", "", 0},
        {"nocolon", -1, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SipUri u;
        EXPECT_EQ(u.Parse(c.text), c.result);
        EXPECT_EQ(u.user, std::string_view(c.user));
        EXPECT_EQ(u.host, std::string_view(c.host));
        EXPECT_EQ(u.port, c.port);
    }
    // BuildText leaves out a port of 0 and an empty user; with raw set it returns text unchanged,
    // ignoring the fields.
    SipUri u;
    u.host = "sip.example.net";
    u.port = 5060;
    EXPECT_EQ(u.BuildText(), std::string_view("sip:sip.example.net:5060"));
    u.user = "8613800000001";
    u.port = 0;
    EXPECT_EQ(u.BuildText(), std::string_view("sip:8613800000001@sip.example.net"));
    u.raw = true;
    u.text = "sip:kept@as.is;x=y";
    EXPECT_EQ(u.BuildText(), std::string_view("sip:kept@as.is;x=y"));
}

// A parsed URI rebuilt from its fields keeps its scheme: sips must never fall back to sip
// (RFC 3261 19.1.2), and a URI of another scheme is not turned into a sip one.
TEST(SipUri, RebuiltInItsOwnScheme) {
    // The scheme is written back in lower case ("SIPS:" comes back as "sips:"), and a changed port
    // goes between the host and the URI parameters. A tel URI comes back exactly as read, even
    // after port is set to 5070.
    struct Case {
        const char* text;
        int scheme;
        const char* rebuilt;
        const char* withPort5070;  // rebuilt after the port was changed
    };
    const Case cases[] = {
        {"sip:alice@10.0.0.1", SipUri::e_scheme_sip, "sip:alice@10.0.0.1", "sip:alice@10.0.0.1:5070"},
        {"sips:alice@10.0.0.1:5061;transport=tcp", SipUri::e_scheme_sips,
         "sips:alice@10.0.0.1:5061;transport=tcp", "sips:alice@10.0.0.1:5070;transport=tcp"},
        {"SIPS:Bob@Example.com", SipUri::e_scheme_sips, "sips:Bob@Example.com", "sips:Bob@Example.com:5070"},
        {"sips:[2001:db8::1]", SipUri::e_scheme_sips, "sips:[2001:db8::1]", "sips:[2001:db8::1]:5070"},
        {"tel:+1-555-0100;phone-context=example.com", SipUri::e_scheme_other,
         "tel:+1-555-0100;phone-context=example.com", "tel:+1-555-0100;phone-context=example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SipUri u;
        ASSERT_EQ(u.Parse(c.text), 0);
        EXPECT_EQ(u.scheme, c.scheme);
        EXPECT_EQ(u.BuildText(), std::string_view(c.rebuilt));
        u.port = 5070;
        EXPECT_EQ(u.BuildText(), std::string_view(c.withPort5070));
    }
    // A record reused for the next message starts as sip again.
    SipUri u;
    ASSERT_EQ(u.Parse("sips:a@h"), 0);
    // Reset puts the scheme back to sip, and each Parse sets it anew, so a sips URI read earlier
    // does not carry over.
    u.Reset();
    u.host = "h";
    EXPECT_EQ(u.BuildText(), std::string_view("sip:h"));
    ASSERT_EQ(u.Parse("sips:a@h"), 0);
    ASSERT_EQ(u.Parse("sip:b@h"), 0);
    EXPECT_EQ(u.BuildText(), std::string_view("sip:b@h"));
}

// Method names and the SIP version match in any case, and an unlisted method decodes as
// e_req_unknown. Of the responses, 180, 182 and 183 are e_rsp_ring, while 181, 202 and 305 are
// e_rsp_error. Codes under 100, from 700 up, or past the 32-bit range are refused, as is a request
// line with a blank inside its URI.
TEST(SStartLine, KindsAndRefusals) {
    struct Case {
        const char* line;
        int result;
        int kind;
        int code;
    };
    const Case cases[] = {
        {"INVITE sip:bob@10.0.0.2 SIP/2.0", 0, e_req_invite, 0},
        {"register sip:example.com SIP/2.0", 0, e_req_register, 0},
        {"NEWMETHOD sip:bob@10.0.0.2 SIP/2.0", 0, e_req_unknown, 0},
        {"SIP/2.0 100 Trying", 0, e_rsp_try, 100},
        {"SIP/2.0 180 Ringing", 0, e_rsp_ring, 180},
        {"SIP/2.0 181 Call Is Being Forwarded", 0, e_rsp_error, 181},
        {"SIP/2.0 182 Queued", 0, e_rsp_ring, 182},
        {"SIP/2.0 183 Session Progress", 0, e_rsp_ring, 183},
        {"SIP/2.0 200 OK", 0, e_rsp_ok, 200},
        {"SIP/2.0 202 Accepted", 0, e_rsp_error, 202},
        {"SIP/2.0 302 Moved Temporarily", 0, e_rsp_redirect, 302},
        {"SIP/2.0 305 Use Proxy", 0, e_rsp_error, 305},
        {"sip/2.0 486 Busy Here", 0, e_rsp_error, 486},
        {"SIP/2.0 4294967301 Huge", -1, 0, 0},
        {"SIP/2.0 99 Low", -1, 0, 0},
        {"SIP/2.0 700 High", -1, 0, 0},
        {"SIP/2.0", -1, 0, 0},
        {"INVITE sip:bob@10.0.0.2", -1, 0, 0},
        {"GET / HTTP/1.1", -1, 0, 0},
        {"INVITE sip:bob@10.0.0.2; lr SIP/2.0", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SStartLine s;
        s.text = c.line;
        ASSERT_EQ(s.Decode(), c.result);
        // kind and statusCode are compared only for lines that decode.
        if (c.result == 0) {
            EXPECT_EQ(s.kind, c.kind);
            EXPECT_EQ(s.statusCode, c.code);
        }
    }
}

// A request line takes the method name from kind (UNKNOWN for e_req_unknown) and the URI from its
// fields; Reset clears all of it between forms.
TEST(SStartLine, BuildsRequestAndStatusLinesWithTheReasonTable) {
    SStartLine s;
    s.kind = e_req_register;
    s.requestUri.host = "sip.example.net";
    s.requestUri.port = 5060;
    EXPECT_EQ(Encoded(s), "REGISTER sip:sip.example.net:5060 SIP/2.0\r\n");
    s.Reset();
    s.kind = e_req_unknown;
    s.requestUri.host = "h";
    EXPECT_EQ(Encoded(s), "UNKNOWN sip:h SIP/2.0\r\n");

    struct Case {
        int code;
        const char* phrase;
    };
    // SipReasonPhrase returns the table's text exactly as it stands, and codes not in it, 499 and
    // 0 here, get "SIP Error".
    const Case phrases[] = {{100, "Trying"},
                            {400, "bad request"},
                            {407, "ProxyAuthentication Required"},
                            {481, "Call/Transaction Does Not Exist"},
                            {486, "Busy Here"},
                            {606, "Not Acceptable"},
                            {499, "SIP Error"},
                            {0, "SIP Error"}};
    for (const Case& c : phrases) {
        EXPECT_STREQ(SipReasonPhrase(c.code), c.phrase) << c.code;
    }
    s.Reset();
    // A status line is built from statusCode and the reason table, with kind taken from
    // SipResponseKind.
    s.kind = SipResponseKind(486);
    s.statusCode = 486;
    EXPECT_EQ(Encoded(s), "SIP/2.0 486 Busy Here\r\n");
}

// Long and compact names (t:, f:) are both read, and a display name may be quoted or a bare token.
// Blanks around the tag's ';' and '=' are skipped, and a URI inside the quoted name is not taken
// for the address. sip and sips are accepted in any case; other schemes are refused.
TEST(SFromTo, DecodeForms) {
    struct Case {
        const char* line;
        int result;
        const char* display;
        const char* user;
        const char* host;
        const char* tag;
    };
    const Case cases[] = {
        {"From: \"Alice Liddell\" <sip:alice@10.0.0.1>;tag=1928301774", 0, "Alice Liddell", "alice",
         "10.0.0.1", "1928301774"},
        {"To: <sip:bob@10.0.0.2:5070>", 0, "", "bob", "10.0.0.2", ""},
        {"t: sip:bob@10.0.0.2;tag=abc", 0, "", "bob", "10.0.0.2", "abc"},
        {"To: caller<sip:caller@example.com>;tag=323", 0, "caller", "caller", "example.com", "323"},
        // The tag ends at the next parameter.
        {"To: <sip:bob@10.0.0.2>;tag=abc;x-extra=1", 0, "", "bob", "10.0.0.2", "abc"},
        {"From:   <sip:alice@10.0.0.1> ;  tag  =  77", 0, "", "alice", "10.0.0.1", "77"},
        {"From: \"sip:not@this\" <sip:real@host>;tag=5", 0, "sip:not@this", "real", "host", "5"},
        {"To: sip:example.com", 0, "", "", "example.com", ""},
        {"To: sips:bob@10.0.0.2;tag=s1", 0, "", "bob", "10.0.0.2", "s1"},
        {"f: SIPS:carol@example.com", 0, "", "carol", "example.com", ""},
        {"To: isbn:2983792873", -1, "", "", "", ""},
        {"From: <http://www.example.com>;tag=3", -1, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SFromTo h;
        h.text = c.line;
        ASSERT_EQ(h.Decode(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(h.displayName, std::string_view(c.display));
            EXPECT_EQ(h.uri.user, std::string_view(c.user));
            EXPECT_EQ(h.uri.host, std::string_view(c.host));
            EXPECT_EQ(h.tag, std::string_view(c.tag));
        }
    }
}

// The tag is one header parameter among others (RFC 3261 19.3, 20.20, 20.39): it ends at the next
// ";", the others are kept apart and written again after it, and a dialog's identity is the value
// without the tag. A "tag" inside the angle brackets is a URI parameter, not the header's tag.
TEST(SFromTo, TagIsOneParameterAmongOthers) {
    struct Case {
        const char* line;
        const char* tag;
        const char* params;
        const char* withoutTag;
        const char* rebuilt;
    };
    // Rebuilt, the tag is written first and the other parameters after it, blanks dropped; TAG is
    // found in any case. The value is written bare when it has no display name and no URI
    // parameters, else in angle brackets with the name directly before '<'. ValueWithoutTag keeps
    // the original spacing and drops only the tag.
    const Case cases[] = {
        {"To: \"Bob\" <sip:bob@h>;tag=abc;x=1", "abc", ";x=1", "\"Bob\" <sip:bob@h>;x=1",
         "To: \"Bob\"<sip:bob@h>;tag=abc;x=1\r\n"},
        {"t: <sip:bob@h>;x=1;tag=q9", "q9", ";x=1", "<sip:bob@h>;x=1", "To: sip:bob@h;tag=q9;x=1\r\n"},
        {"To: <sip:bob@h> ; TAG = z ; lr", "z", ";lr", "<sip:bob@h>;lr", "To: sip:bob@h;tag=z;lr\r\n"},
        {"To: sip:bob@h", "", "", "sip:bob@h", "To: sip:bob@h\r\n"},
        {"To: <sip:bob@h;tag=in-uri>;mytag=2", "", ";mytag=2", "<sip:bob@h;tag=in-uri>;mytag=2",
         "To: <sip:bob@h;tag=in-uri>;mytag=2\r\n"},
        // Only the first tag is the tag; a second one is kept as it came.
        {"To: <sip:bob@h>;tag=1;tag=2", "1", ";tag=2", "<sip:bob@h>;tag=2", "To: sip:bob@h;tag=1;tag=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // false builds a To record, which decides the header name written on encode.
        SFromTo h(false);
        h.text = c.line;
        ASSERT_EQ(h.Decode(), 0);
        EXPECT_EQ(h.tag, std::string_view(c.tag));
        EXPECT_EQ(h.params, std::string_view(c.params));
        EXPECT_EQ(h.ValueWithoutTag(), c.withoutTag);
        EXPECT_EQ(Encoded(h), c.rebuilt);
    }
    // A value that fails to decode still comes back whole from ValueWithoutTag, its tag included.
    SFromTo notSip(true);
    notSip.text = "From: <tel:+1555>;tag=3";
    EXPECT_EQ(notSip.Decode(), -1);
    EXPECT_EQ(notSip.ValueWithoutTag(), "<tel:+1555>;tag=3");
}

// Inside angle brackets the URI keeps its parameters: a Contact is the remote target of a dialog
// (RFC 3261 12.1.2) and "transport=udp" or "lr" must reach the next request. A bare URI ends at
// ";", whatever follows being the header's parameters (RFC 3261 20.10). Rebuilt, a URI with
// parameters goes between angle brackets.
TEST(SContact, UriKeepsItsParametersInsideAngleBrackets) {
    struct Case {
        const char* line;
        int result;
        const char* uri;  // the URI text after decode ("" when there is none)
        const char* host;
        int port;
        const char* params;
        const char* rebuilt;
    };
    // uri.params takes everything after host and port inside the brackets, a '?' part included. A
    // bare URI loses its ';' parameters to the header and is rebuilt in brackets with them after
    // it, while a URI with no parameters, like the sips one, is rebuilt bare. Quoted names may
    // hold ',', '<' and '>'. A wildcard, a tel URI or a missing '>' is refused.
    const Case cases[] = {
        {"Contact: <sip:bob@127.0.0.9:5070;transport=udp>;expires=30", 0,
         "sip:bob@127.0.0.9:5070;transport=udp", "127.0.0.9", 5070, ";transport=udp",
         "Contact: <sip:bob@127.0.0.9:5070;transport=udp>;expires=30\r\n"},
        {"m: \"B, <b>\" < sip:bob@127.0.0.9;lr;x=\"1\" >", 0, "sip:bob@127.0.0.9;lr;x=\"1\"", "127.0.0.9", 0,
         ";lr;x=\"1\"", "Contact: \"B, <b>\"<sip:bob@127.0.0.9;lr;x=\"1\">\r\n"},
        // The display name is written quoted again, its escapes as they came.
        {"m:\"Quoted string \\\"\\\"\" <sip:jdrosen@example.com> ; q = 0.33", 0, "sip:jdrosen@example.com",
         "example.com", 0, "", "Contact: \"Quoted string \\\"\\\"\"<sip:jdrosen@example.com>; q = 0.33\r\n"},
        {"Contact: <sip:bob@[::1]:5070?subject=x>", 0, "sip:bob@[::1]:5070?subject=x", "[::1]", 5070,
         "?subject=x", "Contact: <sip:bob@[::1]:5070?subject=x>\r\n"},
        // Header parameters come back after the URI (in brackets, so they stay the header's).
        {"Contact: sip:bob@127.0.0.9;expires=30", 0, "sip:bob@127.0.0.9", "127.0.0.9", 0, "",
         "Contact: <sip:bob@127.0.0.9>;expires=30\r\n"},
        {"Contact: <sips:bob@127.0.0.9>", 0, "sips:bob@127.0.0.9", "127.0.0.9", 0, "",
         "Contact: sips:bob@127.0.0.9\r\n"},
        // A comma or a blank inside the URI keeps the angle brackets: bare, either would end it.
        {"Contact: <sip:a,b@127.0.0.9>", 0, "sip:a,b@127.0.0.9", "127.0.0.9", 0, "",
         "Contact: <sip:a,b@127.0.0.9>\r\n"},
        {"Contact: <sip:j user@127.0.0.9>", 0, "sip:j user@127.0.0.9", "127.0.0.9", 0, "",
         "Contact: <sip:j user@127.0.0.9>\r\n"},
        {"Contact: <tel:+1234>", -1, "", "", 0, "", nullptr},
        {"Contact: *", -1, "", "", 0, "", nullptr},
        {"Contact: <sip:bob@127.0.0.9;lr", -1, "", "", 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SContact h;
        h.text = c.line;
        ASSERT_EQ(h.Decode(), c.result);
        EXPECT_EQ(h.uri.text, std::string_view(c.uri));
        EXPECT_EQ(h.uri.host, std::string_view(c.host));
        EXPECT_EQ(h.uri.port, c.port);
        EXPECT_EQ(h.uri.params, std::string_view(c.params));
        // Refused lines have no rebuilt form to compare.
        if (c.rebuilt != nullptr) {
            EXPECT_EQ(Encoded(h), c.rebuilt);
        }
    }
    // The To of a dialog keeps them too, next to its tag.
    SFromTo to(false);
    to.text = "To: <sip:bob@h;transport=udp>;tag=7";
    ASSERT_EQ(to.Decode(), 0);
    EXPECT_EQ(to.uri.params, std::string_view(";transport=udp"));
    EXPECT_EQ(to.tag, std::string_view("7"));
    EXPECT_EQ(Encoded(to), "To: <sip:bob@h;transport=udp>;tag=7\r\n");
}

// A display name rebuilt into From, To or Contact reads back as the same name: quoted-pairs
// kept, a stray quote or a trailing backslash escaped.
TEST(SFromTo, DisplayNamesReadBackAsTheyWere) {
    // Each value goes through a From and a Contact record: encoded, decoded and encoded again, the
    // display name must match and the second encoding must equal the first. A trailing backslash
    // in a name has to come back escaped.
    const char* values[] = {
        "\"Alice Liddell\" <sip:alice@10.0.0.1>",
        "\"a \\\"b\\\" c\" <sip:bob@h>",
        "\"J Rosenberg \\\\\\\"\"  <sip:jdrosen@example.com>",
        "caller <sip:caller@example.com>",
        "\"ends in \\\\\" <sip:x@h>",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        SFromTo from(true);
        from.text = std::string("From: ") + value + ";tag=1";
        ASSERT_EQ(from.Decode(), 0);
        SContact contact;
        contact.text = std::string("Contact: ") + value;
        ASSERT_EQ(contact.Decode(), 0);
        for (SipHeader* h : {static_cast<SipHeader*>(&from), static_cast<SipHeader*>(&contact)}) {
            const std::string once = Encoded(*h);
            SFromTo fromBack(true);
            SContact contactBack;
            // back is a record of the same type as h, so From text is read by a From record and
            // Contact text by a Contact record.
            SipHeader& back = h == &from ? static_cast<SipHeader&>(fromBack) : contactBack;
            // The CRLF that Encode appends is cut off, as every other text fed to Decode in these
            // tests has none.
            back.text = once.substr(0, once.size() - 2);
            ASSERT_EQ(back.Decode(), 0) << once;
            EXPECT_EQ(h == &from ? fromBack.displayName : contactBack.displayName,
                      h == &from ? from.displayName : contact.displayName)
                << once;
            EXPECT_EQ(Encoded(back), once);
        }
    }
}

// A hand-built From writes a bare URI until it has a display name, then quotes the name and
// brackets the URI; compact gives "f:".
TEST(SFromTo, EncodeFormsAndRawLinesTakeTheRecordsOwnName) {
    SFromTo from(true);
    from.uri.user = "8613800000001";
    from.uri.host = "sip.example.net";
    from.tag = "42";
    EXPECT_EQ(Encoded(from), "From: sip:8613800000001@sip.example.net;tag=42\r\n");
    EXPECT_EQ(Encoded(from, true), "f: sip:8613800000001@sip.example.net;tag=42\r\n");
    from.displayName = "Me";
    EXPECT_EQ(Encoded(from), "From: \"Me\"<sip:8613800000001@sip.example.net>;tag=42\r\n");

    // A To line kept raw in a From record goes out as From with the To's value.
    SFromTo kept(true);
    kept.text = "To: \"Bob\" <sip:bob@10.0.0.2>;tag=99";
    // A raw record writes its kept value after the name that isFrom gives, whatever name the text
    // began with: To text in a From record goes out as From, and a compact f: in a To record goes
    // out as To.
    kept.raw = true;
    EXPECT_EQ(Encoded(kept), "From: \"Bob\" <sip:bob@10.0.0.2>;tag=99\r\n");
    SFromTo keptTo(false);
    keptTo.text = "f: <sip:a@b>;tag=1";
    keptTo.raw = true;
    EXPECT_EQ(Encoded(keptTo), "To: <sip:a@b>;tag=1\r\n");

    from.Reset();
    EXPECT_TRUE(from.isFrom);  // a reset record still knows which header it is
}

// Blanks around '/', the sent-by and the parameters are dropped, and branch is found among the
// other parameters; the second value after ',' is not read into these fields.
TEST(SVia, DecodeAndEncode) {
    SVia v;
    v.text =
        "Via:  SIP / 2.0 / UDP   10.0.0.1:5062 ; received=1.2.3.4 ;branch=z9hG4bKx , SIP/2.0/UDP 10.9.9.9";
    ASSERT_EQ(v.Decode(), 0);
    EXPECT_EQ(v.protocol, std::string_view("SIP/2.0"));
    EXPECT_EQ(v.transport, std::string_view("UDP"));
    EXPECT_EQ(v.host, std::string_view("10.0.0.1"));
    EXPECT_EQ(v.port, 5062);
    EXPECT_EQ(v.branch, std::string_view("z9hG4bKx"));

    // Text holding two lines is cut at the first CRLF, and the rest goes to furtherVias; port
    // reads 5060 when the sent-by names none.
    v.text = "Via: SIP/2.0/UDP example.com;branch=z9hG4bK2\r\nVia: SIP/2.0/UDP 10.0.0.7";
    ASSERT_EQ(v.Decode(), 0);
    EXPECT_EQ(v.port, 5060);
    EXPECT_EQ(v.furtherVias, std::string_view("Via: SIP/2.0/UDP 10.0.0.7"));
    EXPECT_EQ(v.text, std::string_view("Via: SIP/2.0/UDP example.com;branch=z9hG4bK2"));

    // Refused: no transport, no host, a port over 65535, and an empty value.
    for (const char* bad :
         {"Via: SIP/2.0 10.0.0.1", "Via: SIP/2.0/UDP", "Via: SIP/2.0/UDP 10.0.0.1:70000", "Via:"}) {
        SVia b;
        b.text = bad;
        EXPECT_EQ(b.Decode(), -1) << bad;
    }

    // Decoded and rebuilt, the top Via keeps every parameter it came with, in order after the
    // branch (received and rport with or without a value: RFC 3581; maddr, ttl and unknown ones),
    // its sent-by as given (no default port added), and the other values of its line.
    struct Case {
        const char* line;
        const char* branch;
        const char* params;
        const char* rebuilt;
    };
    // params holds every parameter but the branch, in the order read and without blanks, a
    // valueless rport kept bare; rebuilt, the branch comes first and params follow. Values after
    // ',' are written back after ", ".
    const Case cases[] = {
        {"Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK1;received=10.0.0.9;rport=5062", "z9hG4bK1",
         ";received=10.0.0.9;rport=5062",
         "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK1;received=10.0.0.9;rport=5062\r\n"},
        {"Via: SIP/2.0/UDP 10.0.0.1:5062;rport;branch=z9hG4bK2", "z9hG4bK2", ";rport",
         "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bK2;rport\r\n"},
        {"v: SIP/2.0/UDP example.com;branch=z9hG4bK3;maddr=224.2.0.1;ttl=16;x-unknown;rport", "z9hG4bK3",
         ";maddr=224.2.0.1;ttl=16;x-unknown;rport",
         "Via: SIP/2.0/UDP example.com;branch=z9hG4bK3;maddr=224.2.0.1;ttl=16;x-unknown;rport\r\n"},
        {"Via:  SIP / 2.0 / UDP   10.0.0.1:5062 ; received = 1.2.3.4 ;branch=z9hG4bKx", "z9hG4bKx",
         ";received=1.2.3.4", "Via: SIP/2.0/UDP 10.0.0.1:5062;branch=z9hG4bKx;received=1.2.3.4\r\n"},
        // No rport asked for: none is added on the way back.
        {"Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK4", "z9hG4bK4", "",
         "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK4\r\n"},
        {"Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK5;received=10.0.0.9 , SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK6",
         "z9hG4bK5", ";received=10.0.0.9",
         "Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK5;received=10.0.0.9, SIP/2.0/UDP "
         "10.0.0.2;branch=z9hG4bK6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SVia h;
        h.text = c.line;
        ASSERT_EQ(h.Decode(), 0);
        EXPECT_EQ(h.branch, std::string_view(c.branch));
        EXPECT_EQ(h.params, std::string_view(c.params));
        EXPECT_EQ(Encoded(h), c.rebuilt);
    }

    // A Via built from fields rather than decoded gets ;rport after its branch, and furtherVias is
    // written after it as a line of its own.
    SVia out;
    out.transport = "UDP";
    out.host = "192.168.1.20";
    out.port = 5062;
    out.branch = "z9hG4bK123";
    EXPECT_EQ(Encoded(out), "Via: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK123;rport\r\n");
    EXPECT_EQ(Encoded(out, true), "v: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK123;rport\r\n");
    out.furtherVias = "Via: SIP/2.0/UDP 10.0.0.7;branch=z9hG4bK9";
    EXPECT_EQ(Encoded(out),
              "Via: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK123;rport\r\nVia: SIP/2.0/UDP "
              "10.0.0.7;branch=z9hG4bK9\r\n");
}

// A response repeats every Via and Record-Route line of the request (RFC 3261 8.2.6.2, 12.1.1):
// raw records go out with all of their lines, and the route set reads every entry of every line.
TEST(CSipMessage, RawViaAndRecordRouteKeepEveryLine) {
    // Two Via lines, the second holding two values, and two Record-Route lines split by other
    // headers, the second with a lower-case name.
    const std::string invite =
        "INVITE sip:alice@127.0.0.1 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKp2;received=127.0.0.1;rport=15060\r\n"
        "Via: SIP/2.0/UDP 127.0.0.7;branch=z9hG4bKp1, SIP/2.0/UDP 127.0.0.9:5062;branch=z9hG4bKuac\r\n"
        "Record-Route: <sip:127.0.0.1:15060;lr;ftag=a>, <sip:127.0.0.7;lr>\r\n"
        "From: \"Bob\" <sip:bob@127.0.0.1>;tag=a\r\nTo: <sip:alice@127.0.0.1>\r\nCall-ID: c2\r\n"
        "CSeq: 7 INVITE\r\nrecord-route: <sip:127.0.0.8;lr>\r\nContent-Length: 0\r\n\r\n";
    CSipMessage in;
    std::string work = invite;
    ASSERT_EQ(in.Decode(work.data(), static_cast<int>(work.size())), 0);
    in.DecodeFields();
    // Entries returns each bracketed route of every Record-Route line in message order, three
    // here.
    EXPECT_EQ(in.recordRoute.Entries(),
              (std::vector<std::string>{"<sip:127.0.0.1:15060;lr;ftag=a>", "<sip:127.0.0.7;lr>",
                                        "<sip:127.0.0.8;lr>"}));

    // The response copies the request's records and marks them raw, so each is written from the
    // text it was read with.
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
    out.via.raw = true;
    out.recordRoute = in.recordRoute;
    out.recordRoute.raw = true;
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
    // The raw Record-Route lines keep their own header names, the lower-case one included.
    EXPECT_NE(text.find("\r\nRecord-Route: <sip:127.0.0.1:15060;lr;ftag=a>, <sip:127.0.0.7;lr>\r\n"
                        "record-route: <sip:127.0.0.8;lr>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nFrom: \"Bob\" <sip:bob@127.0.0.1>;tag=a\r\n"), std::string::npos) << text;
    // What the codec reads back is the same set of Vias.
    // Encoding twice writes the same lines.
    char again[CSipMessage::kMaxMessage];
    // A second Encode of the same message gives the same length and bytes.
    ASSERT_EQ(out.Encode(again, sizeof again), n);
    EXPECT_EQ(std::string(again, static_cast<size_t>(n)), text);
    CSipMessage back;
    std::string backText = text;
    ASSERT_EQ(back.Decode(backText.data(), static_cast<int>(backText.size())), 0) << text;
    // Read back, the top Via is the first line's (branch z9hG4bKp2), and all three routes are
    // found again.
    EXPECT_EQ(back.via.branch.Str(), "z9hG4bKp2");
    EXPECT_EQ(back.recordRoute.Entries().size(), 3u);
}

// A decoded Record-Route rebuilt from its fields keeps the user part and the proxy's parameters.
TEST(SRecordRoute, RebuiltWithUserAndParameters) {
    struct Case {
        const char* line;
        const char* user;
        const char* host;
        int port;
        const char* params;
        bool lr;
        const char* rebuilt;
    };
    // user, host and port come from the URI, port 0 when none is written, and params keeps the URI
    // parameters as read, written back after the host. A sips route is rebuilt as sips, blanks
    // inside the brackets are dropped, and a tel route keeps no fields, only its line.
    const Case cases[] = {
        {"Record-Route: <sip:p1@127.0.0.1:15060;lr;ftag=a1>", "p1", "127.0.0.1", 15060, ";lr;ftag=a1", true,
         "Record-Route: <sip:p1@127.0.0.1:15060;lr;ftag=a1>\r\n"},
        {"Record-Route: <sip:127.0.0.7;ftag=b;lr>", "", "127.0.0.7", 0, ";ftag=b;lr", false,
         "Record-Route: <sip:127.0.0.7;ftag=b;lr>\r\n"},
        {"Record-Route: <sip:127.0.0.8>", "", "127.0.0.8", 0, "", false, "Record-Route: <sip:127.0.0.8>\r\n"},
        // A secure route stays secure.
        {"Record-Route: <sips:p2@127.0.0.1:15061;lr>", "p2", "127.0.0.1", 15061, ";lr", true,
         "Record-Route: <sips:p2@127.0.0.1:15061;lr>\r\n"},
        {"Record-Route: < sip:[::1]:15060;lr >", "", "[::1]", 15060, ";lr", true,
         "Record-Route: <sip:[::1]:15060;lr>\r\n"},
        // A route that is no SIP URI keeps no fields and goes out as it came.
        {"Record-Route: <tel:+15550100>", "", "", 0, "", false, "Record-Route: <tel:+15550100>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SRecordRoute r;
        r.text = c.line;
        ASSERT_EQ(r.Decode(), 0);
        EXPECT_EQ(r.user, std::string_view(c.user));
        EXPECT_EQ(r.host, std::string_view(c.host));
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.params, std::string_view(c.params));
        EXPECT_EQ(r.looseRoute, c.lr);
        EXPECT_EQ(Encoded(r), c.rebuilt);
    }
    // A loose router set by hand still gets its lr.
    SRecordRoute set;
    set.host = "127.0.0.9";
    set.looseRoute = true;
    EXPECT_EQ(Encoded(set), "Record-Route: <sip:127.0.0.9;lr>\r\n");
}

TEST(SCSeq, DecodeTable) {
    struct Case {
        const char* line;
        int result;
        int number;
        int method;
    };
    // The number may carry leading zeros and blanks, and the method matches in any case.
    // 2147483647 is the largest number taken, so 2147483648, a 20-digit value and a negative one
    // are refused, as are a number run into its method and a missing method.
    const Case cases[] = {
        {"CSeq: 1 INVITE", 0, 1, e_req_invite},
        {"CSeq:   0009   invite", 0, 9, e_req_invite},
        {"CSeq: 2147483647 BYE", 0, 2147483647, e_req_bye},
        {"CSeq: 8 NEWMETHOD", 0, 8, e_req_unknown},
        {"CSeq: 1INVITE", -1, 0, 0},
        {"CSeq: 1", -1, 0, 0},
        {"CSeq: 2147483648 BYE", -1, 0, 0},
        {"CSeq: 36893488147419103232 INVITE", -1, 0, 0},
        {"CSeq: -1 INVITE", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SCSeq h;
        h.text = c.line;
        ASSERT_EQ(h.Decode(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(h.number, c.number);
            EXPECT_EQ(h.method, c.method);
        }
    }
    SCSeq h;
    h.number = 3;
    h.method = e_req_cancel;
    // Encode writes the number, then the method name taken from method.
    EXPECT_EQ(Encoded(h), "CSeq: 3 CANCEL\r\n");
}

// Once decoded, the uri value is parsed as a SIP URI (host r). Encode builds the line from the
// fields even with raw set, so the changed response appears, commas without blanks. realm, nonce
// and response left empty are still written as empty quotes, as the Proxy-Authorization line
// shows.
TEST(SAuthorization, AlwaysRebuiltFromItsFields) {
    SAuthorization a;
    a.text =
        "Authorization: Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"sip:r\", response=\"x\", "
        "qop=auth";
    ASSERT_EQ(a.Decode(), 0);
    EXPECT_EQ(a.username, std::string_view("u"));
    EXPECT_EQ(a.realm, std::string_view("r"));
    EXPECT_EQ(a.nonce, std::string_view("n"));
    EXPECT_EQ(a.uri.host, std::string_view("r"));
    EXPECT_EQ(a.response, std::string_view("x"));
    a.raw = true;
    a.response = "y";
    EXPECT_EQ(Encoded(a),
              "Authorization: Digest username=\"u\",realm=\"r\",nonce=\"n\",uri=\"sip:r\",response=\"y\","
              "qop=auth\r\n");
    SProxyAuthor p;
    p.username = "u";
    p.uri.user = "bob";
    p.uri.host = "h";
    EXPECT_EQ(Encoded(p),
              "Proxy-Authorization: Digest "
              "username=\"u\",realm=\"\",nonce=\"\",uri=\"sip:bob@h\",response=\"\"\r\n");
}

// A qop="auth" answer (RFC 2617 3.2.2) needs algorithm, opaque, qop, cnonce and nc on the line:
// each is read quoted or not and written back in one fixed order, tokens bare, the rest quoted.
TEST(SAuthorization, QopAnswerParametersRoundTrip) {
    struct Case {
        const char* line;
        const char* algorithm;
        const char* opaque;
        const char* qop;
        const char* cnonce;
        const char* nc;
        const char* tail;  // what the rebuilt line has after response="r"
    };
    // Parameters may come in any order, quoted or not. Rebuilt, they follow response in the order
    // algorithm, opaque, qop, cnonce, nc: algorithm, qop and nc bare, opaque and cnonce quoted,
    // and any absent one left out.
    const Case cases[] = {
        {"Authorization: Digest "
         "username=\"u\",uri=\"sip:h\",response=\"r\",qop=auth,nc=00000001,cnonce=\"0a4f113b\","
         "opaque=\"5ccc\",algorithm=MD5",
         "MD5", "5ccc", "auth", "0a4f113b", "00000001",
         ",algorithm=MD5,opaque=\"5ccc\",qop=auth,cnonce=\"0a4f113b\",nc=00000001"},
        {"Authorization: Digest username=\"u\", uri=sip:h, response=\"r\", qop=\"auth\", nc=\"00000002\", "
         "cnonce=c1",
         "", "", "auth", "c1", "00000002", ",qop=auth,cnonce=\"c1\",nc=00000002"},
        {"Authorization: Digest username=\"u\",uri=\"sip:h\",response=\"r\",algorithm=\"MD5\"", "MD5", "", "",
         "", "", ",algorithm=MD5"},
        {"Authorization: Digest username=\"u\",uri=\"sip:h\",response=\"r\"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SAuthorization a;
        a.text = c.line;
        ASSERT_EQ(a.Decode(), 0);
        EXPECT_EQ(a.algorithm, std::string_view(c.algorithm));
        EXPECT_EQ(a.opaque, std::string_view(c.opaque));
        EXPECT_EQ(a.qop, std::string_view(c.qop));
        EXPECT_EQ(a.cnonce, std::string_view(c.cnonce));
        EXPECT_EQ(a.nc, std::string_view(c.nc));
        EXPECT_EQ(Encoded(a),
                  std::string("Authorization: Digest username=\"u\",realm=\"\",nonce=\"\",uri=\"sip:h\","
                              "response=\"r\"") +
                      c.tail + "\r\n");
        // Reset empties qop as well.
        a.Reset();
        EXPECT_TRUE(a.qop.Empty());
    }
}

// A bare realm is read as well as a quoted one, a ',' inside a quoted nonce does not end it,
// stale=TRUE reads as true, and an unlisted parameter is skipped. A challenge with nothing after
// Digest is refused.
TEST(SChallenge, ParametersQuotedOrNot) {
    SWWWAuthen w;
    w.text =
        "WWW-Authenticate: Digest realm=example.net, nonce=\"a,b\", opaque=\"o\", qop=\"auth,auth-int\","
        " stale=TRUE, algorithm=MD5, randmac=\"rm\", other=\"skip\"";
    ASSERT_EQ(w.Decode(), 0);
    EXPECT_EQ(w.realm, std::string_view("example.net"));
    EXPECT_EQ(w.nonce, std::string_view("a,b"));
    EXPECT_EQ(w.opaque, std::string_view("o"));
    EXPECT_EQ(w.qop, std::string_view("auth,auth-int"));
    EXPECT_TRUE(w.stale);
    EXPECT_EQ(w.algorithm, std::string_view("MD5"));
    EXPECT_EQ(w.randmac, std::string_view("rm"));
    SProxyAuthen p;
    p.text = "Proxy-Authenticate:Digest";
    EXPECT_EQ(p.Decode(), -1);
}

// The short names l, k, c, i and m are used when compact is asked. A negative Content-Length is
// refused, and Max-Forwards accepts leading zeros. A hand-set Contact display name is written as
// given, unquoted, before the bracketed URI.
TEST(SimpleRecords, EncodeAndDecode) {
    SContentLength l;
    l.number = 0;
    EXPECT_EQ(Encoded(l), "Content-Length: 0\r\n");
    EXPECT_EQ(Encoded(l, true), "l: 0\r\n");
    l.text = "Content-Length: -999";
    EXPECT_EQ(l.Decode(), -1);
    SMaxForwards mf;
    mf.text = "Max-Forwards: 0068";
    ASSERT_EQ(mf.Decode(), 0);
    EXPECT_EQ(mf.number, 68);
    SSupported k;
    k.value = "100rel";
    EXPECT_EQ(Encoded(k, true), "k: 100rel\r\n");
    SUTInfo ut;
    ut.value = "abc";
    EXPECT_EQ(Encoded(ut), "X-UTINFO: abc\r\n");
    SContentType ct;
    ct.value = "application/sdp";
    EXPECT_EQ(Encoded(ct, true), "c: application/sdp\r\n");
    SCallid id;
    id.value = "x@y";
    EXPECT_EQ(Encoded(id, true), "i: x@y\r\n");
    SContact m;
    m.uri.user = "a";
    m.uri.host = "10.0.0.1";
    m.uri.port = 5062;
    EXPECT_EQ(Encoded(m), "Contact: sip:a@10.0.0.1:5062\r\n");
    m.displayName = "A";
    EXPECT_EQ(Encoded(m, true), "m: A<sip:a@10.0.0.1:5062>\r\n");

    SRoute empty;  // a header that encodes to nothing fails
    empty.raw = true;
    EXPECT_EQ(Encoded(empty), "<fail>");
    // Eight bytes are too small for the line and give -1, while a null buffer of size 0 gives 0.
    SAllow tight;
    tight.value = "INVITE";
    char small[8];
    EXPECT_EQ(tight.Encode(small, sizeof small), -1);
    EXPECT_EQ(tight.Encode(nullptr, 0), 0);
}

// The value splits at ;cause= and ;text= into three parts, and a value without the text part is
// refused.
TEST(SFailReason, ThreeParts) {
    SFailReason f;
    f.text = "X-ISMARTREL: 486;cause=17;text=user busy";
    ASSERT_EQ(f.Decode(), 0);
    EXPECT_EQ(f.firstPart, std::string_view("486"));
    EXPECT_EQ(f.secondPart, std::string_view("17"));
    EXPECT_EQ(f.thirdPart, std::string_view("user busy"));
    f.text = "X-ISMARTREL: 486;cause=17";
    EXPECT_EQ(f.Decode(), -1);
}

// Key names are read in any case, blanks before a value are skipped, '#' reads as 11, Volumn sets
// volume, and LF or CRLF ends a line. Encode writes only Signal and Duration, each ending in CRLF,
// and a body without Signal is refused.
TEST(SDtmf, RelayBody) {
    SDtmf d;
    ASSERT_EQ(d.Decode("Signal=5\r\nDuration=160\r\n"), 0);
    EXPECT_EQ(d.signal, 5);
    EXPECT_EQ(d.duration, 160);
    ASSERT_EQ(d.Decode("signal= #\nVolumn=10\nDURATION=250"), 0);
    EXPECT_EQ(d.signal, 11);
    EXPECT_EQ(d.volume, 10);
    EXPECT_EQ(d.duration, 250);
    char out[64];
    const int n = d.Encode(out, sizeof out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "Signal=11\r\nDuration=250\r\n");
    EXPECT_EQ(d.Decode("Duration=100\r\n"), -1);
}
