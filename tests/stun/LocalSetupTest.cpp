// Port drawing, STUN results kept for SIP and audio, and the address accessors.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include <unistd.h>

#include "stun/LocalAddress.h"
#include "stun/LocalPorts.h"
#include "stun/LocalSetup.h"

namespace {

// The local address the setup's second callback reports. The tests compare it with what the local
// getters return.
constexpr uint32_t kLoopback = 0x7F000001;
constexpr StunAddress kPublic{0xC6336407, 41000};

struct ScriptedProbe {
    int type = kStunTypeFullCone;
    int calls = 0;
    StunAddress server;
    uint16_t lastPort = 0;
};

// The probe is captured by reference, so it must outlive the returned setup. The probe callback
// records the server, the port and the call count, and gives a mapping only for types other than
// Blocked and Failure.
std::unique_ptr<LocalSetup> MakeSetup(ScriptedProbe& probe) {
    auto setup = std::make_unique<LocalSetup>(
        [&probe](const StunAddress& server, uint16_t port) {
            ++probe.calls;
            probe.server = server;
            probe.lastPort = port;
            StunNatResult r;
            r.type = probe.type;
            if (probe.type != kStunTypeBlocked && probe.type != kStunTypeFailure) {
                r.mapped = kPublic;
            }
            return r;
        },
        [] { return kLoopback; });
    LocalSetupSettings s;
    s.StunServer = "192.0.2.1";
    s.StunPort = 3478;
    s.AudioPort = 17010;
    s.LocalSipPort = 5060;
    s.VideoPort = 17020;
    setup->SetSettings(s);
    return setup;
}

TEST(LocalPorts, RandomPortStaysInItsRange) {
    std::set<uint16_t> seen;
    for (int i = 0; i < 5000; ++i) {
        // 5000 draws with more than 1000 distinct values shows that the draw spreads over the
        // 16384-port range rather than repeating a few ports.
        const uint16_t p = RandomPort();
        ASSERT_GE(p, 16384);
        ASSERT_LE(p, 32767);
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 1000u);
}

// The NAT probe and the media stream use a port and the one above it: a drawn port whose upper
// neighbour is taken would fail them. With every odd port of the range taken, no even port may do.
TEST(LocalPorts, DrawnPortHasItsUpperNeighbourFree) {
    std::vector<int> taken;
    // Takes the odd ports 16385 to 32767; any that fail to open are skipped and are left free.
    for (uint32_t port = 16385; port <= 32768; port += 2) {
        const int fd = OpenUdpPort(static_cast<uint16_t>(port), kLoopback);
        if (fd >= 0) {
            taken.push_back(fd);
        }
    }
    for (int draw = 0; draw < 20; ++draw) {
        const uint16_t port = DrawFreePort(kLoopback);
        // A draw may find nothing and return 0; the test skips such draws.
        if (port == 0) {
            continue;
        }
        const int upper = OpenUdpPort(static_cast<uint16_t>(port + 1), kLoopback);
        EXPECT_GE(upper, 0) << "port " << port << " was drawn with " << port + 1 << " taken";
        if (upper >= 0) {
            ::close(upper);
        }
    }
    for (const int fd : taken) {
        ::close(fd);
    }
}

TEST(LocalSetup, InitialStunSucceedsOnlyForReachableTypes) {
    for (int type = kStunTypeUnknown; type <= kStunTypeSymmetricFirewall; ++type) {
        ScriptedProbe probe;
        probe.type = type;
        auto owned = MakeSetup(probe);
        LocalSetup& setup = *owned;
        // Seeding the output with {1, 1} shows that a failed probe resets it to an empty address
        // rather than leaving it unchanged.
        StunAddress mapped{1, 1};
        const bool ok = setup.InitialStun(mapped, 20000);
        const bool reachable =
            type != kStunTypeUnknown && type != kStunTypeFailure && type != kStunTypeBlocked;
        EXPECT_EQ(ok, reachable) << "type " << type;
        EXPECT_EQ(mapped, reachable ? kPublic : StunAddress{}) << "type " << type;
        // The server is taken from the numeric text and port in the settings.
        EXPECT_EQ(probe.server, (StunAddress{0xC0000201, 3478}));
    }
}

TEST(LocalSetup, LocalPortZeroOrNoServerFailsWithoutProbing) {
    ScriptedProbe probe;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    StunAddress mapped;
    // Both refusals happen before the probe runs, which the call count of 0 confirms.
    EXPECT_FALSE(setup.InitialStun(mapped, 0));
    LocalSetupSettings s = setup.Settings();
    s.StunServer = "stun.example";  // not a numeric address: nothing is looked up
    setup.SetSettings(s);
    EXPECT_FALSE(setup.InitialStun(mapped, 20000));
    EXPECT_EQ(probe.calls, 0);
}

TEST(LocalSetup, SipStunKeepsThePublicAddressAndPort) {
    ScriptedProbe probe;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    ASSERT_TRUE(setup.InitialSipStun());
    const LocalSetupSettings s = setup.Settings();
    EXPECT_TRUE(s.StunMapped);
    // The setup replaces the configured 5060 with a drawn port from the random range, and probes
    // from that same port.
    EXPECT_GE(s.LocalSipPort, 16384);
    EXPECT_EQ(probe.lastPort, s.LocalSipPort);
    EXPECT_EQ(setup.GetSipPort(true), s.LocalSipPort);
    // Passing true returns the local value and passing false returns the mapped public one.
    EXPECT_EQ(setup.GetSipPort(false), kPublic.port);
    EXPECT_EQ(setup.GetLocalIp(true), kLoopback);
    EXPECT_EQ(setup.GetLocalIp(false), kPublic.ip);
    EXPECT_EQ(setup.GetLocalIpText(false), "198.51.100.7");
    // SIP STUN leaves the audio port without a mapping, so its public value falls back to the
    // configured one.
    EXPECT_EQ(setup.GetAudioPort(false), 17010) << "no audio mapping yet";
}

TEST(LocalSetup, FailedSipStunLeavesNoMapping) {
    ScriptedProbe probe;
    probe.type = kStunTypeBlocked;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    EXPECT_FALSE(setup.InitialSipStun());
    EXPECT_FALSE(setup.Settings().StunMapped);
    // With no mapping, the public getters fall back to the local address and port.
    EXPECT_EQ(setup.GetLocalIp(false), kLoopback);
    EXPECT_EQ(setup.GetSipPort(false), setup.Settings().LocalSipPort);
}

TEST(LocalSetup, AudioPortStunKeepsOnlyTheAudioMapping) {
    ScriptedProbe probe;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    ASSERT_TRUE(setup.InitialAudioPortStun());
    const uint16_t port = setup.Settings().AudioPort;
    // A successful audio probe redraws the audio port, so the configured 17010 is no longer used.
    EXPECT_NE(port, 17010);
    EXPECT_EQ(setup.GetAudioPort(true), port);
    EXPECT_EQ(setup.GetAudioPort(false), kPublic.port);
    // The audio probe keeps only the mapped port, not the mapped IP.
    EXPECT_EQ(setup.MappedIp(), 0u) << "the address comes from the SIP test only";
}

TEST(LocalSetup, FailedAudioPortStunKeepsThePortThatIsAdvertised) {
    ScriptedProbe probe;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    ASSERT_TRUE(setup.InitialAudioPortStun());
    const uint16_t advertisedLocal = setup.GetAudioPort(true);
    const uint16_t advertisedPublic = setup.GetAudioPort(false);
    probe.type = kStunTypeBlocked;
    // The failed second probe must not overwrite the ports already advertised from the first run.
    EXPECT_FALSE(setup.InitialAudioPortStun());
    EXPECT_EQ(setup.GetAudioPort(true), advertisedLocal);
    EXPECT_EQ(setup.GetAudioPort(false), advertisedPublic);
}

TEST(LocalSetup, VideoAddressIsLocalInNetworkOrder) {
    ScriptedProbe probe;
    auto owned = MakeSetup(probe);
    LocalSetup& setup = *owned;
    ASSERT_TRUE(setup.InitialSipStun());
    uint32_t address = 0;
    uint16_t port = 0;
    setup.GetVideoAddress(address, port);
    // Reading the bytes in memory order shows the most significant octet first, that is, network
    // byte order.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(port, 17020);
    // No video probe runs, so the public video port is the configured one.
    EXPECT_EQ(setup.GetVideoPort(false), 17020);
}

TEST(LocalAddress, EnvironmentOverrideAndParsing) {
    ::setenv("QUILLO_LOCAL_IP", "127.0.0.5", 1);
    EXPECT_EQ(CurrentLocalAddress(), 0x7F000005u);
    ::setenv("QUILLO_LOCAL_IP", "127.0.0.500", 1);
    EXPECT_EQ(CurrentLocalAddress(), 0u);
    ::unsetenv("QUILLO_LOCAL_IP");
    // With the variable removed, the real address is detected again; the test only requires it to
    // be nonzero.
    EXPECT_NE(CurrentLocalAddress(), 0u);
    EXPECT_FALSE(ParseIpv4("1.2.3"));
    // Parsing is strict: it needs exactly four parts and no surrounding whitespace.
    EXPECT_FALSE(ParseIpv4(" 1.2.3.4"));
    EXPECT_EQ(Ipv4ToText(0x7F000001), "127.0.0.1");
}

}  // namespace
