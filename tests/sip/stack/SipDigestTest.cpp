// Digest answers against RFC 2617 vectors, challenge parsing and trace masking.
#include "sip/stack/SipDigest.h"

#include <gtest/gtest.h>

namespace {

// A challenge line as the codec files it, read through its record.
bool FromLine(const std::string& line, DigestChallenge& out) {
    // Only the record's text is filled, so DigestChallengeFromRecord has to find the header name,
    // the scheme and every parameter in the raw line itself.
    SWWWAuthen record;
    record.text.Assign(line);
    // A false return means the line gave no usable challenge. The table below sends a Basic
    // scheme, a missing nonce and an empty value down this path, and `out` is then never compared.
    return DigestChallengeFromRecord(record, out);
}

// Only qop varies between callers, so each test picks the qop or the no-qop form of the same
// vectors. Algorithm and stale keep their defaults.
DigestChallenge Rfc2617Challenge(const std::string& qop) {
    DigestChallenge c;
    c.realm = "testrealm@host.com";
    c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    c.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    c.qop = qop;
    return c;
}

TEST(SipDigest, Rfc2617ExampleWithQopAuth) {
    // The trailing 1 and "0a4f113b" fix the nonce count and the client nonce, which makes the
    // response deterministic. The challenge offers "auth,auth-int" and the answer must choose
    // auth.
    const auto a = ComputeDigestAnswer(Rfc2617Challenge("auth,auth-int"), "Mufasa", "Circle Of Life", "GET",
                                       "/dir/index.html", 1, "0a4f113b");
    EXPECT_EQ(a.response, "6629fae49393a05397450978507c4ef1");
    EXPECT_EQ(a.qop, "auth");
    // The count is written as eight hex digits, so 1 becomes "00000001".
    EXPECT_EQ(a.nc, "00000001");
    EXPECT_EQ(a.cnonce, "0a4f113b");
    EXPECT_EQ(a.opaque, "5ccc069c403ebaf9f0171e9517f40e41");
    const std::string h = a.HeaderValue();
    // One substring check pins the order and form of three parameters: qop and nc unquoted, cnonce
    // quoted, and no space after the commas.
    EXPECT_NE(h.find("qop=auth,cnonce=\"0a4f113b\",nc=00000001"), std::string::npos) << h;
    EXPECT_NE(h.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos) << h;
    EXPECT_NE(h.find("algorithm=MD5"), std::string::npos) << h;
}

TEST(SipDigest, WithoutQopAndWithEmptyPassword) {
    // No count or cnonce is passed. With an empty qop the response is built from HA1, the nonce
    // and HA2 only, so no client nonce is needed.
    auto a = ComputeDigestAnswer(Rfc2617Challenge(""), "Mufasa", "Circle Of Life", "GET", "/dir/index.html");
    EXPECT_EQ(a.response, "670fd8c2df070c60b045671b8b24ff02");
    EXPECT_TRUE(a.qop.empty());
    // Without qop the header carries no cnonce parameter at all, not even an empty one.
    EXPECT_EQ(a.HeaderValue().find("cnonce"), std::string::npos);

    DigestChallenge c;
    c.realm = "127.0.0.1";
    c.nonce = "abc";
    // A challenge with only realm and nonce and an empty password still yields a full answer.
    a = ComputeDigestAnswer(c, "alice", "", "REGISTER", "sip:alice@127.0.0.1");
    EXPECT_EQ(a.response, "c210f5f94cb8b09a53078c7b904b3671");
    // The challenge has no opaque, so the header must leave the parameter out rather than send it
    // empty.
    EXPECT_EQ(a.HeaderValue().find("opaque"), std::string::npos);
}

TEST(SipDigest, CnoncesAreFreshAndCountIsHex) {
    const auto c = Rfc2617Challenge("auth");
    // No cnonce argument is given here, so ComputeDigestAnswer generates one on each call. The two
    // calls below must therefore differ.
    const auto a = ComputeDigestAnswer(c, "u", "p", "INVITE", "sip:x@y", 1);
    const auto b = ComputeDigestAnswer(c, "u", "p", "INVITE", "sip:x@y", 26);
    // A generated cnonce has 16 characters.
    EXPECT_EQ(a.cnonce.size(), 16u);
    EXPECT_NE(a.cnonce, b.cnonce);
    // 26 is 0x1a, which is padded to eight digits as "0000001a".
    EXPECT_EQ(b.nc, "0000001a");
}

TEST(SipDigest, ChallengesFromTheCodecsRecords) {
    struct Case {
        const char* text;
        bool ok;
        const char* realm;
        const char* nonce;
        const char* qop;
        const char* opaque;
        const char* algorithm;
        bool stale;
    };
    // The cases cover a quoted realm holding a comma, unquoted values, a Proxy-Authenticate line
    // with no space after the colon, a lower-case scheme, doubled spaces with a tab separator, a
    // missing nonce, a non-Digest scheme and an empty value.
    const Case cases[] = {
        {"WWW-Authenticate: Digest realm=\"127.0.0.1\", nonce=\"Z1x2\", qop=\"auth\"", true, "127.0.0.1",
         "Z1x2", "auth", "", "", false},
        {"WWW-Authenticate: Digest realm=\"a, b\",nonce=\"n\",opaque=\"o\",algorithm=MD5,stale=TRUE", true,
         "a, b", "n", "", "o", "MD5", true},
        {"Proxy-Authenticate:Digest nonce=\"n2\", realm=r2, stale=false", true, "r2", "n2", "", "", "",
         false},
        {"WWW-Authenticate: digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\", algorithm=\"MD5\"", true,
         "r", "n", "auth-int,auth", "", "MD5", false},
        {"WWW-Authenticate:  Digest  realm=\"r\",\tnonce=n3", true, "r", "n3", "", "", "", false},
        {"WWW-Authenticate: Digest realm=\"r\"", false, "r", "", "", "", "", false},
        {"WWW-Authenticate: Basic realm=\"r\"", false, "", "", "", "", "", false},
        {"WWW-Authenticate: ", false, "", "", "", "", "", false},
    };
    for (const auto& c : cases) {
        DigestChallenge ch;
        EXPECT_EQ(FromLine(c.text, ch), c.ok) << c.text;
        // A rejected line is checked only for its result, because the fields may be half filled.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(ch.realm, c.realm) << c.text;
        EXPECT_EQ(ch.nonce, c.nonce) << c.text;
        EXPECT_EQ(ch.qop, c.qop) << c.text;
        EXPECT_EQ(ch.opaque, c.opaque) << c.text;
        EXPECT_EQ(ch.algorithm, c.algorithm) << c.text;
        EXPECT_EQ(ch.stale, c.stale) << c.text;
    }
    DigestChallenge ch;
    ASSERT_TRUE(FromLine("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\"", ch));
    // The qop list is split into tokens. "auth-int,auth" contains auth, while "auth-int" alone
    // must not match auth as a prefix.
    EXPECT_TRUE(ch.OffersQopAuth());
    ASSERT_TRUE(FromLine("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", ch));
    EXPECT_FALSE(ch.OffersQopAuth());
    ASSERT_TRUE(FromLine("WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", ch));
    // The parse succeeds for SHA-256, but AlgorithmSupported reports false. Parsing and support
    // are therefore separate checks that callers must both make.
    EXPECT_FALSE(ch.AlgorithmSupported());
}

TEST(SipDigest, CredentialsRecordEncodesTheWholeAnswer) {
    // What goes on the wire: the codec's credentials record alone, qop, nc, cnonce, opaque and
    // algorithm included.
    for (const char* qop : {"auth", ""}) {
        // The loop covers both qop forms, so the encoded record is checked with and without the
        // qop, nc and cnonce parameters.
        const auto a = ComputeDigestAnswer(Rfc2617Challenge(qop), "alice", "pw", "REGISTER",
                                           "sip:127.0.0.1:15060", 3, "0a4f113b");
        SProxyAuthor record;
        a.FillRecord(record);
        char buffer[1024];
        // Encode returns the byte count. Requiring more than 2 rules out a failure or a lone CRLF
        // before the string is built from the buffer.
        const int n = record.Encode(buffer, sizeof buffer);
        ASSERT_GT(n, 2);
        // The record must equal the header name, HeaderValue verbatim and CRLF. FillRecord may
        // therefore drop or reorder nothing.
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
                  "Proxy-Authorization: " + a.HeaderValue() + "\r\n")
            << qop;
    }
}

TEST(SipDigest, TraceMasksEveryResponse) {
    const std::string msg =
        "REGISTER sip:127.0.0.1 SIP/2.0\r\n"
        "Authorization: Digest username=\"alice\",realm=\"r\",nonce=\"n\",uri=\"sip:a@r\",response="
        "\"0123456789abcdef0123456789abcdef\",algorithm=MD5\r\n"
        "Proxy-Authorization: Digest username=\"alice\", response=feedfeed, nonce=\"n\"\r\n"
        "Subject: the response=\"stays\" in other words? no\r\n\r\n";
    const std::string masked = MaskDigestResponses(msg);
    EXPECT_EQ(masked.find("0123456789abcdef"), std::string::npos) << masked;
    // The unquoted response in Proxy-Authorization is masked as well as the quoted one.
    EXPECT_EQ(masked.find("feedfeed"), std::string::npos) << masked;
    // The quoted value is replaced by *** inside its quotes, and the parameter that follows stays
    // in place.
    EXPECT_NE(masked.find("response=\"***\",algorithm=MD5"), std::string::npos) << masked;
    EXPECT_NE(masked.find("username=\"alice\""), std::string::npos);
    // A message without credentials comes back byte for byte unchanged.
    EXPECT_EQ(MaskDigestResponses("INVITE sip:x SIP/2.0\r\n\r\n"), "INVITE sip:x SIP/2.0\r\n\r\n");
}

}  // namespace
