// StunTransport over real UDP sockets.
#include "stun/UdpStunTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "stun/LocalPorts.h"

UdpStunTransport::~UdpStunTransport() {
    Close();
}

bool UdpStunTransport::Open(int slot, uint16_t port) {
    if (slot < 0 || slot > 1) {
        return false;
    }
    if (fds_[slot] >= 0) {
        ::close(fds_[slot]);
    }
    fds_[slot] = OpenUdpPort(port, 0);
    return fds_[slot] >= 0;
}

bool UdpStunTransport::Send(int slot, const std::vector<uint8_t>& bytes, const StunAddress& to) {
    if (slot < 0 || slot > 1 || fds_[slot] < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(to.ip);
    addr.sin_port = htons(to.port);
    const ssize_t n =
        ::sendto(fds_[slot], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return n == static_cast<ssize_t>(bytes.size());
}

int UdpStunTransport::Wait(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : fds_) {
        if (fd >= 0) {
            fds[count++] = pollfd{fd, POLLIN, 0};
        }
    }
    if (count == 0) {
        return -1;
    }
    for (;;) {
        const int rc = ::poll(fds, count, static_cast<int>(timeout.count()));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
    }
}

std::optional<StunDatagram> UdpStunTransport::Receive(int slot) {
    if (slot < 0 || slot > 1 || fds_[slot] < 0) {
        return std::nullopt;
    }
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    for (;;) {
        const ssize_t n = ::recvfrom(fds_[slot], buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n >= 0) {
            return StunDatagram{StunAddress{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                std::vector<uint8_t>(buffer, buffer + n)};
        }
        // An ICMP error queued by an earlier send is not a datagram; look past it.
        if (errno != ECONNREFUSED && errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool UdpStunTransport::CanBind(uint32_t ip) {
    const int fd = OpenUdpPort(0, ip);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void UdpStunTransport::Pause(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

void UdpStunTransport::Close() {
    for (int& fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}
