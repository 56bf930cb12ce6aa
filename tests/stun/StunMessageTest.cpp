// STUN message bytes: the request we send, responses as servers send them, malformed input.
#include <gtest/gtest.h>

#include <cctype>

#include "stun/StunMessage.h"

namespace {

// Builds the id 02 A1 A2 … AF, the 16 id bytes written out in the expected messages below.
StunTransactionId SampleId() {
    StunTransactionId id{};
    for (size_t i = 0; i < id.size(); ++i) {
        id[i] = static_cast<uint8_t>(0xA0 + i);
    }
    id[0] = 2;
    return id;
}

TEST(StunMessage, BindingRequestWithChangeRequestIsByteExact) {
    // The length field counts only the body after the 20-byte header: one attribute header of 4
    // bytes plus its 4-byte value, whose last byte 0x04 is what `kStunChangeIp` encodes to.
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0x08,  // type, length
                                           0x02, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                           0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,   // id
                                           0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04};  // CHANGE-REQUEST
    EXPECT_EQ(EncodeStunBindingRequest(SampleId(), kStunChangeIp), expected);
}

// The decoder has to skip the 5-byte value and its 3 padding bytes to land on CHANGED-ADDRESS;
// reading an unknown attribute without padding would misalign everything after it.
TEST(StunMessage, DecodesAServerResponseWithPaddedUnknownAttribute) {
    // MAPPED-ADDRESS 127.0.0.1:20000, an RFC 5389 SOFTWARE attribute of 5 bytes (padded to 8),
    // CHANGED-ADDRESS 127.0.0.2:13479.
    const std::vector<uint8_t> bytes = {
        0x01, 0x01, 0x00, 0x24,                                                                          //
        0x02, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  //
        0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x4E, 0x20, 0x7F, 0x00, 0x00, 0x01,                          //
        0x80, 0x22, 0x00, 0x05, 'c',  'o',  't',  'u',  'r',  0x00, 0x00, 0x00,                          //
        0x00, 0x05, 0x00, 0x08, 0x00, 0x01, 0x34, 0xA7, 0x7F, 0x00, 0x00, 0x02};
    auto msg = DecodeStunMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->type, kStunBindingResponse);
    EXPECT_EQ(msg->id, SampleId());
    ASSERT_TRUE(msg->mapped);
    EXPECT_EQ(*msg->mapped, (StunAddress{0x7F000001, 20000}));
    ASSERT_TRUE(msg->changed);
    EXPECT_EQ(*msg->changed, (StunAddress{0x7F000002, 13479}));
    // No SOURCE-ADDRESS attribute is present, so that optional stays empty.
    EXPECT_FALSE(msg->source);
}

// Checks that encoder and decoder agree on all three address attributes; the addresses are
// arbitrary but distinct so a swapped attribute would show.
TEST(StunMessage, ResponseRoundTrip) {
    const StunAddress mapped{0xC6336407, 40001}, source{0xC0000201, 3478}, changed{0xC0000202, 3479};
    const auto bytes = EncodeStunBindingResponse(SampleId(), mapped, source, changed);
    auto msg = DecodeStunMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->mapped, mapped);
    EXPECT_EQ(msg->source, source);
    EXPECT_EQ(msg->changed, changed);
}

TEST(StunMessage, RejectsMalformedInput) {
    // A valid response; each case below changes one thing in a copy of it, and every case must be
    // refused.
    const auto good = EncodeStunBindingResponse(SampleId(), {1, 2}, {3, 4}, {5, 6});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // 19 bytes, one short of the 20-byte header.
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 19)});
    auto truncated = good;
    // Dropping the last byte leaves the header claiming one byte more than arrives.
    truncated.pop_back();
    cases.push_back({"body shorter than its length", truncated});
    auto longAttr = good;
    longAttr[23] = 0x40;  // MAPPED-ADDRESS claims 64 bytes
    cases.push_back({"attribute past the end", longAttr});
    auto shortAddr = good;
    shortAddr[23] = 0x02;  // MAPPED-ADDRESS of 2 bytes
    cases.push_back({"address attribute too short", shortAddr});
    auto rtp = good;
    // A STUN message starts with two zero bits; RTP version 2 sets the top bits to 10, so this
    // byte alone must make the datagram not STUN.
    rtp[0] = 0x80;  // an RTP header's first byte
    cases.push_back({"not STUN", rtp});
    auto split = good;
    split[3] = 0x02;  // length 2: half an attribute header
    // Cut to the 20-byte header plus the 2 bytes its length now claims, so the message length is
    // consistent and only the attribute header is incomplete.
    split.resize(22);
    cases.push_back({"half attribute header", split});
    // The case name is printed so a failure tells which malformation was accepted.
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeStunMessage(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

// Turns hex text into bytes, used to transcribe the RFC 5769 vectors.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    unsigned value = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // Spaces and any other non-hex characters are skipped; digits pair up by count alone, so
        // adjacent string literals that join without a space still split correctly.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            continue;
        }
        // `c | 0x20` lowercases A–F, so either case of hex digit works.
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : (c | 0x20) - 'a' + 10);
        // A byte is emitted after every second digit; a trailing odd digit is dropped.
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// The test vectors of RFC 5769 (sections 2.1 to 2.3): messages of RFC 5389 agents with the magic
// cookie, padded attributes, XOR-MAPPED-ADDRESS, MESSAGE-INTEGRITY and FINGERPRINT.
TEST(StunMessage, Rfc5769Vectors) {
    const auto request =
        Hex("00 01 00 58 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
            "80 22 00 10 53 54 55 4e 20 74 65 73 74 20 63 6c 69 65 6e 74"
            "00 24 00 04 6e 00 01 ff 80 29 00 08 93 2f f9 b1 51 26 3b 36"
            "00 06 00 09 65 76 74 6a 3a 68 36 76 59 20 20 20 00 08 00 14"
            "9a ea a7 0c bf d8 cb 56 78 1e f2 b5 b2 d3 f2 49 c1 b5 71 a2"
            "80 28 00 04 e5 7a 3b cf");
    const auto ipv4Response =
        Hex("01 01 00 3c 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
            "80 22 00 0b 74 65 73 74 20 76 65 63 74 6f 72 20 00 20 00 08"
            "00 01 a1 47 e1 12 a6 43 00 08 00 14 2b 91 f5 99 fd 9e 90 c3"
            "8c 74 89 f9 2a f9 ba 53 f0 6b e7 d7 80 28 00 04 c0 7d 4c 96");
    const auto ipv6Response =
        Hex("01 01 00 48 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
            "80 22 00 0b 74 65 73 74 20 76 65 63 74 6f 72 20 00 20 00 14"
            "00 02 a1 47 01 13 a9 fa a5 d3 f1 79 bc 25 f4 b5 be d2 b9 d9"
            "00 08 00 14 a3 82 95 4e 4b e6 7b f1 17 84 c9 7c 82 92 c2 75"
            "bf e3 ed 41 80 28 00 04 c8 fb 0b 4c");
    // These size checks catch a dropped or doubled digit in the transcribed hex before any
    // decoding is trusted.
    ASSERT_EQ(request.size(), 108u);
    ASSERT_EQ(ipv4Response.size(), 80u);
    ASSERT_EQ(ipv6Response.size(), 92u);
    // `StunTransactionId` holds all 16 bytes after type and length, so for RFC 5389 messages it
    // includes the magic cookie 21 12 a4 42 as its first four bytes.
    const StunTransactionId id = {0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01,
                                  0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

    auto req = DecodeStunMessage(request.data(), request.size());
    ASSERT_TRUE(req);
    EXPECT_EQ(req->type, kStunBindingRequest);
    EXPECT_EQ(req->id, id);
    // A request carries no address, so there is nothing to report.
    EXPECT_FALSE(req->MappedAddress());

    auto v4 = DecodeStunMessage(ipv4Response.data(), ipv4Response.size());
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->type, kStunBindingResponse);
    EXPECT_EQ(v4->id, id);
    EXPECT_FALSE(v4->mapped) << "the vector carries XOR-MAPPED-ADDRESS only";
    ASSERT_TRUE(v4->MappedAddress());
    EXPECT_EQ(*v4->MappedAddress(), (StunAddress{0xC0000201, 32853}));  // 192.0.2.1:32853

    // An IPv6 mapping is no use to an IPv4 client: the message decodes, without an address.
    auto v6 = DecodeStunMessage(ipv6Response.data(), ipv6Response.size());
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->type, kStunBindingResponse);
    EXPECT_FALSE(v6->MappedAddress());
}

TEST(StunMessage, XorMappedAddressIsPreferredAndErrorCodeIsRead) {
    // MAPPED-ADDRESS 10.0.0.1:1000 (rewritten by a NAT's ALG) and XOR-MAPPED-ADDRESS
    // 198.51.100.7:40001 of the same answer.
    const uint32_t x = 0xC6336407 ^ kStunMagicCookie;
    const uint16_t p = 40001 ^ (kStunMagicCookie >> 16);
    // Body length 0x18 = 24: two attributes of 4 header bytes plus 8 value bytes each,
    // MAPPED-ADDRESS first and XOR-MAPPED-ADDRESS second.
    std::vector<uint8_t> both = {0x01,
                                 0x01,
                                 0x00,
                                 0x18,
                                 0x21,
                                 0x12,
                                 0xa4,
                                 0x42,
                                 1,
                                 2,
                                 3,
                                 4,
                                 5,
                                 6,
                                 7,
                                 8,
                                 9,
                                 10,
                                 11,
                                 12,
                                 0x00,
                                 0x01,
                                 0x00,
                                 0x08,
                                 0x00,
                                 0x01,
                                 0x03,
                                 0xE8,
                                 10,
                                 0,
                                 0,
                                 1,
                                 0x00,
                                 0x20,
                                 0x00,
                                 0x08,
                                 0x00,
                                 0x01,
                                 uint8_t(p >> 8),
                                 uint8_t(p),
                                 uint8_t(x >> 24),
                                 uint8_t(x >> 16),
                                 uint8_t(x >> 8),
                                 uint8_t(x)};
    auto msg = DecodeStunMessage(both.data(), both.size());
    ASSERT_TRUE(msg);
    // Although the plain MAPPED-ADDRESS comes first, `MappedAddress()` must return the XOR-decoded
    // value.
    EXPECT_EQ(*msg->MappedAddress(), (StunAddress{0xC6336407, 40001}));

    // A 420 error response with its reason phrase (padded).
    const std::vector<uint8_t> error = {
        0x01, 0x11, 0x00, 0x10, 0x21, 0x12, 0xa4, 0x42, 1, 2,  3,   4,   5,   6,   7,   8,   9,   10,
        11,   12,   0x00, 0x09, 0x00, 0x0b, 0,    0,    4, 20, 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};
    auto err = DecodeStunMessage(error.data(), error.size());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->type, kStunBindingErrorResponse);
    // The code is class × 100 + number, here 4 × 100 + 20.
    EXPECT_EQ(err->errorCode, 420);
    EXPECT_FALSE(err->MappedAddress());
}

}  // namespace
