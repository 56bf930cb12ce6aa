// STUN message bytes: the request we send, responses as servers send them, malformed input.
#include <gtest/gtest.h>

#include "stun/StunMessage.h"

namespace {

StunTransactionId SampleId() {
    StunTransactionId id{};
    for (size_t i = 0; i < id.size(); ++i) {
        id[i] = static_cast<uint8_t>(0xA0 + i);
    }
    id[0] = 2;
    return id;
}

TEST(StunMessage, BindingRequestWithChangeRequestIsByteExact) {
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0x08,  // type, length
                                           0x02, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                           0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,   // id
                                           0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04};  // CHANGE-REQUEST
    EXPECT_EQ(EncodeStunBindingRequest(SampleId(), kStunChangeIp), expected);
}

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
    EXPECT_FALSE(msg->source);
}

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
    const auto good = EncodeStunBindingResponse(SampleId(), {1, 2}, {3, 4}, {5, 6});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 19)});
    auto truncated = good;
    truncated.pop_back();
    cases.push_back({"body shorter than its length", truncated});
    auto longAttr = good;
    longAttr[23] = 0x40;  // MAPPED-ADDRESS claims 64 bytes
    cases.push_back({"attribute past the end", longAttr});
    auto shortAddr = good;
    shortAddr[23] = 0x02;  // MAPPED-ADDRESS of 2 bytes
    cases.push_back({"address attribute too short", shortAddr});
    auto rtp = good;
    rtp[0] = 0x80;  // an RTP header's first byte
    cases.push_back({"not STUN", rtp});
    auto split = good;
    split[3] = 0x02;  // length 2: half an attribute header
    split.resize(22);
    cases.push_back({"half attribute header", split});
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeStunMessage(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

}  // namespace
