// A UDP socket bound to a free port of 127.0.0.1, for tests that play a peer by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace testsupport {

// Opens and binds its socket on construction and closes it on destruction; copies are deleted so
// only one object ever closes the descriptor.
class LoopbackUdpSocket {
public:
    LoopbackUdpSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left 0, which asks the kernel for any free port; getsockname then reads back
        // the one it assigned.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackUdpSocket() { ::close(fd_); }
    LoopbackUdpSocket(const LoopbackUdpSocket&) = delete;
    LoopbackUdpSocket& operator=(const LoopbackUdpSocket&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    void SendTo(int port, const void* data, size_t size) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void SendTo(int port, const std::string& bytes) const { SendTo(port, bytes.data(), bytes.size()); }
    // The next datagram (waits for it); empty on an error.
    std::string Receive() const {
        // recv blocks without a timeout unless one is set through fd(). A datagram longer than
        // 2048 bytes is cut to 2048 (UDP drops the rest), and an empty datagram also gives an
        // empty string.
        char buffer[2048];
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
        return size < 0 ? std::string() : std::string(buffer, static_cast<size_t>(size));
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
