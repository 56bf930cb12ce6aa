// The port chooser the server tests rely on: a port it hands out can be opened by the server for
// everything the server opens there, even while another program holds part of it.
#include "tests/support/FreePorts.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace testsupport {
namespace {

// A socket of another program on the machine, held for the test's length.
class Neighbour {
public:
    Neighbour(int type, const std::string& address, int port)
        : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                 (type != SOCK_STREAM || ::listen(fd_, 4) == 0);
    }
    ~Neighbour() { ::close(fd_); }
    Neighbour(const Neighbour&) = delete;
    Neighbour& operator=(const Neighbour&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// An even port whose next three are free on both loopback addresses for both transports, not
// claimed: the ground each case lays its neighbour on.
int QuietGround() {
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const int port = std::uniform_int_distribution<int>(10000, 30000)(random) & ~1;
        if (PortsFree(port, {.udp = true, .tcp = true, .span = 4}, {"127.0.0.1", "127.0.0.2"})) {
            return port;
        }
    }
    return -1;
}

struct HeldPortCase {
    const char* name;
    int heldType;             // what the neighbour holds ...
    const char* heldAddress;  // ... where ...
    int heldOffset;           // ... at ground + offset
    PortUse use;              // what the server opens
    Addresses addresses;      // on which addresses
    int spoiledOffset;        // the port it must refuse for that (-1: none)
    int rangeLength;          // drawing from ground .. ground + rangeLength - 1 ...
    int expectedOffset;       // ... it hands out this one (-1: none)
};

class HeldPort : public ::testing::TestWithParam<HeldPortCase> {};

TEST_P(HeldPort, IsNeverHandedToAServerThatOpensIt) {
    const HeldPortCase& c = GetParam();
    const int ground = QuietGround();
    ASSERT_GT(ground, 0);
    const Neighbour neighbour(c.heldType, c.heldAddress, ground + c.heldOffset);
    ASSERT_TRUE(neighbour.bound());
    if (c.spoiledOffset >= 0) {
        const int spoiled = ground + c.spoiledOffset;
        EXPECT_EQ(FreePortIn(c.use, spoiled, spoiled, c.addresses), -1) << "ground " << ground;
    }
    const int chosen = FreePortIn(c.use, ground, ground + c.rangeLength - 1, c.addresses);
    EXPECT_EQ(chosen, c.expectedOffset < 0 ? -1 : ground + c.expectedOffset) << "ground " << ground;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPort,
    ::testing::Values(
        // A server that opens TCP beside UDP (baresip) cannot have a port whose TCP side is taken.
        HeldPortCase{"TcpSideTaken", SOCK_STREAM, "127.0.0.1", 0, kUdpAndTcpPort, {"127.0.0.1"}, 0, 2, 1},
        HeldPortCase{"UdpSideTaken", SOCK_DGRAM, "127.0.0.1", 0, kUdpAndTcpPort, {"127.0.0.1"}, 0, 2, 1},
        // A server that opens UDP only (kamailio) may have it: the TCP side is not its business.
        HeldPortCase{"TcpSideTakenUdpServer", SOCK_STREAM, "127.0.0.1", 0, kUdpPort, {"127.0.0.1"}, -1, 1, 0},
        // SIP over TLS on the next port: a port whose neighbour is taken is no good either.
        HeldPortCase{"TlsNeighbourTaken", SOCK_STREAM, "127.0.0.1", 1, kSipPhonePort, {"127.0.0.1"}, 0, 3, 2},
        // RTP on an even port, RTCP beside it.
        HeldPortCase{"RtcpNeighbourTaken", SOCK_DGRAM, "127.0.0.1", 1, kRtpPort, {"127.0.0.1"}, 0, 4, 2},
        HeldPortCase{
            "OnlyAnOddPortLeftForRtp", SOCK_DGRAM, "127.0.0.1", 0, kRtpPort, {"127.0.0.1"}, 0, 2, -1},
        // A server on two addresses (coturn) needs the port on both.
        HeldPortCase{
            "SecondAddressTaken", SOCK_DGRAM, "127.0.0.2", 0, kUdpPort, {"127.0.0.1", "127.0.0.2"}, 0, 2, 1},
        HeldPortCase{"AnyAddressTaken", SOCK_STREAM, "0.0.0.0", 0, kTcpPort, {"127.0.0.1"}, 0, 2, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FreePort, AHandedOutPortIsNotHandedOutAgainHereOrInAnotherProcess) {
    const int ground = QuietGround();
    ASSERT_GT(ground, 0);
    ASSERT_EQ(FreePortIn(kUdpPort, ground, ground), ground);
    // Not bound by anyone yet (its server has not started), and still not free for the asking.
    EXPECT_TRUE(PortsFree(ground, kUdpPort));
    EXPECT_EQ(FreePortIn(kUdpPort, ground, ground), -1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(FreePortIn(kUdpPort, ground, ground) == -1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another test process got the same port";
    // A run is claimed whole: a run that overlaps it is refused.
    if (PortsFree(ground - 1, {.span = 2})) {
        EXPECT_EQ(FreePortIn({.span = 2}, ground - 1, ground - 1), -1);
    }
}

TEST(FreePort, StaysOutOfTheEphemeralRange) {
    // Every connect() on the machine takes a port from there: a port chosen there is soon taken.
    int low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        ASSERT_EQ(std::fscanf(f, "%d %d", &low, &high), 2);
        std::fclose(f);
    }
    for (int i = 0; i < 20; ++i) {
        const int port = FreePort(kUdpAndTcpPort);
        ASSERT_GT(port, 0);
        EXPECT_TRUE(port < low || port > high) << port;
    }
}

TEST(SaysAddressInUse, KnowsEachServersWords) {
    struct Case {
        const char* log;
        bool inUse;
    };
    const Case cases[] = {
        {"ERROR: <core> [core/udp_server.c:402]: udp_init(): bind(4, 0x7f, 16) on 127.0.0.1: Address already "
         "in use",
         true},                                                                          // kamailio
        {"tcp: sock_bind: bind: Address already in use (af=2, 127.0.0.1:23457)", true},  // baresip
        {"Unable to bind main socket, errno = 98 (Address already in use)", true},       // sipp
        {"0: : Trying to bind fd 63 to <127.0.0.2:23482>: errno=98", true},              // coturn
        {"portmanager error Failed to open server port 5222 on 127.0.0.1, this port is in use by another "
         "application",
         true},                                                 // prosody
        {"baresip is ready.\nua: stop all (forced=0)", false},  // a clean run
        {"ERROR: <core> [core/cfg.y:3600]: yyerror_at(): parse error in config file", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaysAddressInUse(c.log), c.inUse) << c.log;
    }
}

}  // namespace
}  // namespace testsupport
