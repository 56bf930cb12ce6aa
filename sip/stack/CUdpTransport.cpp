// UDP socket with an eventfd-woken receive thread.
#include "sip/stack/CUdpTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/Log.h"

// Stop runs first so the receive thread has ended and both descriptors are closed before the
// members go away.
CUdpTransport::~CUdpTransport() {
    Stop();
}

bool CUdpTransport::Start(const SipAddress& local, ReceiveFn onReceive, std::string& error) {
    std::lock_guard<std::mutex> guard(lifecycle_);
    // A second Start while running keeps the first socket and callback; the onReceive passed this
    // time is dropped and true is returned.
    if (running_.load()) {
        return true;
    }
    // Assigning a new std::thread over a joinable one calls std::terminate, so the old thread is
    // joined here; when Start runs on that thread itself it cannot join itself and detaches
    // instead.
    if (thread_.joinable()) {
        // Left over from a Stop() made inside a delivery.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    // Closes the descriptors that a Stop made inside a delivery left open.
    CloseDescriptors();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("Create Socket Error...") + std::strerror(errno);
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(local.port);
    sa.sin_addr.s_addr = htonl(local.ip);  // 0 = INADDR_ANY
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = std::string("bind(): ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Reads the bound address back so that asking for port 0 stores the port the system chose, for
    // example 0 becoming 40312 in local_.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // Non-blocking, and never read: the counter stays above zero after Stop writes it, so every
    // later poll returns at once.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = std::string("eventfd(): ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    {
        // Published under the exclusive lock so SendTo and LocalAddress never see the new socket
        // paired with an old address.
        std::unique_lock<std::shared_mutex> fds(fdLock_);
        socket_ = fd;
        wake_ = wake;
        local_ = SipAddress{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
    }
    onReceive_ = std::move(onReceive);
    // stop_ starts out true, so it must be cleared before the thread starts or the loop would end
    // before its first poll.
    stop_ = false;
    running_ = true;
    // The descriptors go by value, so the loop never reads socket_ or wake_, which are guarded by
    // fdLock_.
    thread_ = std::thread(&CUdpTransport::ReceiveLoop, this, fd, wake);
    return true;
}

void CUdpTransport::ReceiveLoop(int socketFd, int wakeFd) {
    pthread_setname_np(pthread_self(), "sip-receive");
    // One buffer is reused for every datagram, so the view handed to onReceive_ is valid only
    // during that call.
    std::string buffer(kMaxDatagram, '\0');
    while (!stop_.load()) {
        // No time limit: Stop() makes the wake descriptor readable (and it stays so).
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        // Checked before the socket so that a pending Stop wins even when a datagram is also
        // waiting.
        if (stop_.load()) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            LogLastError();
            LogError("Receive()", "poll()");
            break;
        }
        // Wake readiness alone, or socket events other than POLLIN, loop back to the stop_ check
        // without reading.
        if (n == 0 || !(fds[0].revents & POLLIN)) {
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got =
            ::recvfrom(socketFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0) {
            if (errno == ECONNREFUSED || errno == EINTR || errno == EAGAIN) {
                continue;  // the ICMP answer to an earlier datagram
            }
            LogLastError();
            LogError("Receive()", "recv()");
            break;
        }
        if (onReceive_) {
            onReceive_(std::string_view(buffer.data(), static_cast<size_t>(got)),
                       SipAddress{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)});
        }
    }
    // Cleared however the loop ended, by Stop or by a poll or receive error, so Running() reports
    // false and the next Start builds a new socket.
    running_ = false;
}

void CUdpTransport::Stop() {
    std::lock_guard<std::mutex> guard(lifecycle_);
    // Set before the eventfd write, so the loop sees it when poll returns.
    stop_ = true;
    {
        std::shared_lock<std::shared_mutex> fds(fdLock_);
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof one);
        }
    }
    // Joining waits for any delivery in progress; only then are the descriptors closed, so the
    // loop never polls a closed descriptor.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Called from inside a delivery: the loop ends when the callback returns; the
            // descriptors are closed by the next Start or the destructor.
            return;
        }
        thread_.join();
    }
    CloseDescriptors();
}

void CUdpTransport::CloseDescriptors() {
    std::unique_lock<std::shared_mutex> fds(fdLock_);
    // -1 marks a descriptor closed, so calling this again closes nothing twice.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (wake_ >= 0) {
        ::close(wake_);
        wake_ = -1;
    }
}

int CUdpTransport::SendTo(std::string_view datagram, const SipAddress& to) {
    // Shared, so several senders can run at once while CloseDescriptors waits for all of them to
    // finish.
    std::shared_lock<std::shared_mutex> fds(fdLock_);
    if (socket_ < 0) {
        LogError("SendMsg()", "socket is invalid");
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(to.port);
    sa.sin_addr.s_addr = htonl(to.ip);
    const ssize_t sent =
        ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A sent count of 0 is also treated as failure, so an empty datagram returns -1 and is logged.
    if (sent < 1) {
        LogLastError();
        LogError("SendMsg()", "sendto()");
        return -1;
    }
    return static_cast<int>(sent);
}

// The address read back in Start; before the first Start it is a default SipAddress.
SipAddress CUdpTransport::LocalAddress() const {
    std::shared_lock<std::shared_mutex> fds(fdLock_);
    return local_;
}
