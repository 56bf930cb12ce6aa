// Random local ports and bound UDP sockets.
#include "stun/LocalPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <random>

uint16_t RandomPort() {
    // Both statics are initialised once. The mutex serialises every use of the generator, which
    // may be shared across threads.
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    uint32_t value = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        const uint32_t first = generator();
        const uint32_t second = generator();
        // Only the low 14 bits of `value` reach the port, and those bits come from `second`.
        value = (first << 16) + second;
    }
    // For example, a masked value of 0x1234 gives 0x5234 = 21044. The largest result is 32767, so
    // port + 1 never wraps.
    return static_cast<uint16_t>(0x4000 + (value & 0x3FFF));
}

int OpenUdpPort(uint16_t port, uint32_t interfaceIp) {
    // SOCK_CLOEXEC keeps the descriptor from passing to a program started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // An interfaceIp of 0 becomes INADDR_ANY.
    addr.sin_addr.s_addr = htonl(interfaceIp);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t DrawFreePort(uint32_t interfaceIp) {
    for (int i = 0; i < kMaxPortDraws; ++i) {
        // The port above is the NAT probe's second socket and the stream's control port.
        const uint16_t port = RandomPort();
        const int fd = OpenUdpPort(port, interfaceIp);
        // The upper port is tried only while the lower one is still bound, so the pair was free
        // together. Both sockets are closed before return, so the ports are free only as of that
        // moment.
        const int upper = fd >= 0 ? OpenUdpPort(static_cast<uint16_t>(port + 1), interfaceIp) : -1;
        if (fd >= 0) {
            ::close(fd);
        }
        if (upper >= 0) {
            ::close(upper);
            return port;
        }
    }
    // 0 means failure. RandomPort never yields 0, so 0 cannot be mistaken for a drawn port.
    return 0;
}
