// The datagram scrambling: key parsing, both directions, plain peers, NUL handling.
#include "sip/stack/SipWireScramble.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SipWireScramble, ParsesKeys) {
    struct Case {
        const char* text;
        int key;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0},    {"0", 0},  {"7", 7},   {"0x9c", 0x9c},
                          {"255", 255}, {"256", 0}, {"-1", 0}, {"abc", 0}, {"12x", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(SipWireScramble::ParseKey(c.text), c.key) << (c.text ? c.text : "(null)");
    }
}

TEST(SipWireScramble, KeyComesFromTheEnvironment) {
    ::setenv("QUILLO_SIP_SCRAMBLE_KEY", "0x85", 1);
    EXPECT_EQ(SipWireScramble::FromEnvironment().key(), 0x85);
    ::unsetenv("QUILLO_SIP_SCRAMBLE_KEY");
    EXPECT_FALSE(SipWireScramble::FromEnvironment().enabled());
}

TEST(SipWireScramble, RoundTripsAndLetsPlainPeersThrough) {
    const std::string plain = "INVITE sip:1000@127.0.0.1 SIP/2.0\r\nCall-ID: x\r\n\r\n";
    const SipWireScramble on(0x85);  // top bit set: every scrambled SIP byte gets the top bit
    std::string wire = plain;
    on.ScrambleOutgoing(wire);
    EXPECT_NE(wire, plain);
    EXPECT_TRUE(static_cast<unsigned char>(wire[0]) & 0x80);
    EXPECT_EQ(on.UnscrambleIncoming(wire), plain);
    // A standard peer sends plain text: it passes unchanged.
    EXPECT_EQ(on.UnscrambleIncoming(plain), plain);
    // Already scrambled data (top bit set) is not scrambled twice.
    std::string twice = wire;
    on.ScrambleOutgoing(twice);
    EXPECT_EQ(twice, wire);

    const SipWireScramble off;
    std::string same = plain;
    off.ScrambleOutgoing(same);
    EXPECT_EQ(same, plain);
    EXPECT_EQ(off.UnscrambleIncoming(std::string("SIP/2.0 200 OK\r\n\0garbage", 25)), "SIP/2.0 200 OK\r\n");
}

}  // namespace
