// The STUN client against a real RFC 3489 server: coturn on 127.0.0.1 and 127.0.0.2.
#include <gtest/gtest.h>

#include <thread>

#include "stun/LocalPorts.h"
#include "stun/LocalSetup.h"
#include "stun/StunNatType.h"
#include "stun/UdpStunTransport.h"
#include "tests/support/CoturnServer.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFirst = 0x7F000001;

// coturn in STUN-only mode on the given loopback addresses.
class Coturn {
public:
    // `Start` runs in the constructor, so `ready_` records whether coturn came up and `problem_`
    // says why it did not.
    explicit Coturn(const testsupport::Addresses& addresses) { ready_ = server_.Start(addresses, problem_); }
    bool ready() const { return ready_; }
    uint16_t port() const { return static_cast<uint16_t>(server_.port()); }
    // Used as the assertion message, so a failure shows both the start problem and coturn's own
    // output.
    std::string log() const { return problem_ + "\n" + server_.Log(); }

private:
    testsupport::CoturnServer server_;
    std::string problem_;
    bool ready_ = false;
};

// Asks for two adjacent UDP ports free on all interfaces and passes on the first, so the client's
// local port and the one above it are both free.
uint16_t FreeLocalPair() {
    return static_cast<uint16_t>(testsupport::FreeUdpPortPair("0.0.0.0"));
}

// Loopback has no NAT between client and server, and two server addresses let coturn answer the
// change requests, so every test gets its answer.
TEST(StunCoturn, TwoAddressServerSeesAnOpenHostWithHairpin) {
    if (!testsupport::HaveProgram("turnserver")) {
        GTEST_SKIP() << "coturn is not installed";
    }
    Coturn server({"127.0.0.1", "127.0.0.2"});
    ASSERT_TRUE(server.ready()) << server.log();
    const uint16_t local = FreeLocalPair();
    UdpStunTransport transport;
    const StunNatResult r = RunStunNatType(transport, StunAddress{kFirst, server.port()}, local);
    EXPECT_EQ(r.type, kStunTypeOpen) << server.log();
    // Nothing translates on loopback, so the mapping seen by the server is exactly the client's
    // own address and local port.
    EXPECT_EQ(r.mapped, (StunAddress{kFirst, local}));
    EXPECT_TRUE(r.preservesPort);
    EXPECT_TRUE(r.hairpin);
}

TEST(StunCoturn, SingleAddressServerRefusesChangeRequests) {
    if (!testsupport::HaveProgram("turnserver")) {
        GTEST_SKIP() << "coturn is not installed";
    }
    // With one address coturn has nowhere to answer a change request from.
    Coturn server({"127.0.0.1"});
    ASSERT_TRUE(server.ready()) << server.log();
    // Output arguments of the `StunNatType` overload, filled in as it classifies.
    bool preserves = false, hairpin = false;
    StunAddress mapped;
    // Error 420 to tests II and III: no changed-address answer, yet the mapping is ours.
    EXPECT_EQ(StunNatType(StunAddress{kFirst, server.port()}, FreeLocalPair(), preserves, hairpin, mapped),
              kStunTypeSymmetricFirewall);
    EXPECT_EQ(mapped.ip, kFirst);
}

TEST(StunCoturn, SipAndAudioSetUpAgainstTheServer) {
    if (!testsupport::HaveProgram("turnserver")) {
        GTEST_SKIP() << "coturn is not installed";
    }
    Coturn server({"127.0.0.1", "127.0.0.2"});
    ASSERT_TRUE(server.ready()) << server.log();
    LocalSetup setup(
        [](const StunAddress& s, uint16_t port) {
            UdpStunTransport t;
            return RunStunNatType(t, s, port);
        },
        [] { return kFirst; });
    LocalSetupSettings settings;
    settings.StunServer = "127.0.0.1";
    settings.StunPort = server.port();
    settings.AudioPort = 17000;
    setup.SetSettings(settings);
    ASSERT_TRUE(setup.InitialSipStun());
    // Without a NAT the address and ports found through STUN must equal the local ones in the
    // settings.
    EXPECT_EQ(setup.GetLocalIp(false), kFirst);
    EXPECT_EQ(setup.GetSipPort(false), setup.Settings().LocalSipPort);
    ASSERT_TRUE(setup.InitialAudioPortStun());
    EXPECT_EQ(setup.GetAudioPort(false), setup.Settings().AudioPort);
}

TEST(StunCoturn, SilentServerIsBlockedWithinBoundedTime) {
    // Nothing listens on this port: the client gives up after its rounds, never hangs.
    const int silent = testsupport::FreeUdpPort("127.0.0.1");
    UdpStunTransport transport;
    const auto start = std::chrono::steady_clock::now();
    const StunNatResult r =
        RunStunNatType(transport, StunAddress{kFirst, static_cast<uint16_t>(silent)}, FreeLocalPair());
    EXPECT_EQ(r.type, kStunTypeBlocked);
    // A wall-clock bound on the whole classification against a server that never answers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "bounded: it gives up rather than hangs";
}

}  // namespace
