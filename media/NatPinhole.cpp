// The NAT pinhole sender.
#include "media/NatPinhole.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "stun/LocalPorts.h"

namespace {

// The payload of every datagram sent toward the peer; sizeof counts the eight listed characters
// and no terminator.
constexpr char kFakeData[] = {'F', 'a', 'k', 'e', 'D', 'a', 't', 'a'};

// True only when sendto accepted the whole datagram; a short or failed send ends the loop in
// OpenNatPinhole.
bool SendFake(int fd, const sockaddr_in& to) {
    return ::sendto(fd, kFakeData, sizeof kFakeData, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(sizeof kFakeData);
}

}  // namespace

int OpenNatPinhole(const PinholeEndpoint& local, const PinholeEndpoint& remote,
                   const std::atomic<bool>& cancel) {
    const int fd = OpenUdpPort(local.port, local.ip);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // PinholeEndpoint holds host order, so the address and port are turned into network order
    // here.
    to.sin_addr.s_addr = htonl(remote.ip);
    to.sin_port = htons(remote.port);
    // Each round sends once and waits up to 100 ms, and an EINTR, a timeout or a refusal each use
    // up a round, so the loop ends after at most kPinholeMaxRounds rounds or when cancel is set.
    for (int round = 0; round < kPinholeMaxRounds && !cancel.load(); ++round) {
        if (!SendFake(fd, to)) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, 100);
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // On a timeout a second datagram goes out before the next round, whose start sends again.
        if (rc == 0) {
            if (!SendFake(fd, to)) {
                break;
            }
            continue;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == ECONNREFUSED) {
            // The peer's port is not open yet (ICMP port unreachable): keep knocking.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        break;  // anything received, or another error
    }
    ::close(fd);
    // The result is 0 whether a reply came, the rounds ran out, a send failed or cancel was set;
    // only a failed bind gives -1.
    return 0;
}
