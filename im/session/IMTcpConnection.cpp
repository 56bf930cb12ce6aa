// Connecting with a time limit and a way out, then handing the socket to the library.
#include "im/session/IMTcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gloox/mutex.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

int ConnectOne(const addrinfo* ai, int timeoutMs, int wakeFd, std::string* error) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
        *error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *error = "connect timed out";
            ::close(fd);
            return -1;
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
            *error = "connect abandoned";
            ::close(fd);
            return -1;
        }
        if (fds[0].revents) {
            break;
        }
    }
    int soError = 0;
    socklen_t len = sizeof(soError);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        *error = std::strerror(soError ? soError : errno);
        ::close(fd);
        return -1;
    }
    // The library reads and writes a blocking socket.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int ConnectTcpWithTimeout(const std::string& host, int port, int timeoutMs, int wakeFd, std::string* error) {
    std::string ignored;
    if (!error) {
        error = &ignored;
    }
    if (host.empty() || port <= 0 || port > 65535) {
        *error = "no server address";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc == EAI_NONAME) {
        hints.ai_flags = AI_NUMERICSERV;  // a host name: only now is a name lookup needed
        rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (rc != 0 || !list) {
        *error = std::string("cannot resolve ") + host + ": " + ::gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        fd = ConnectOne(ai, timeoutMs, wakeFd, error);
        if (*error == "connect abandoned") {
            break;
        }
    }
    ::freeaddrinfo(list);
    return fd;
}

IMTcpConnection::IMTcpConnection(gloox::ConnectionDataHandler* cdh, const gloox::LogSink& log,
                                 const std::string& host, int port, int stopFd, int commandFd, int timeoutMs)
    : gloox::ConnectionTCPClient(cdh, log, host, port),
      stopFd_(stopFd),
      commandFd_(commandFd),
      timeoutMs_(timeoutMs) {}

gloox::ConnectionError IMTcpConnection::connect() {
    if (!m_handler) {
        return gloox::ConnNotConnected;
    }
    if (m_socket >= 0 && m_state > gloox::StateDisconnected) {
        return gloox::ConnNoError;
    }
    m_state = gloox::StateConnecting;
    std::string error;
    const int fd = ConnectTcpWithTimeout(m_server, m_port, timeoutMs_, stopFd_, &error);
    if (fd < 0) {
        m_state = gloox::StateDisconnected;
        m_logInstance.err(gloox::LogAreaClassConnectionTCPClient,
                          "connecting to " + m_server + ":" + std::to_string(m_port) + " failed: " + error);
        return gloox::ConnConnectionRefused;
    }
    m_sendMutex.lock();
    m_socket = fd;
    m_state = gloox::StateConnected;
    m_cancel = false;
    m_sendMutex.unlock();
    m_logInstance.dbg(gloox::LogAreaClassConnectionTCPClient,
                      "connected to " + m_server + ":" + std::to_string(m_port));
    m_handler->handleConnect(this);
    return gloox::ConnNoError;
}

gloox::ConnectionError IMTcpConnection::recv(int timeout) {
    m_recvMutex.lock();
    const int socket = m_cancel ? -1 : m_socket;
    m_recvMutex.unlock();
    if (socket < 0) {
        return gloox::ConnNotConnected;
    }
    // The library would wait in select() on the socket alone; here the owner's descriptors can
    // end the wait too. Rounded up, so that a short limit does not become a busy loop.
    const int waitMs = timeout < 0 ? -1 : (timeout + 999) / 1000;
    pollfd fds[3] = {{socket, POLLIN, 0}, {stopFd_, POLLIN, 0}, {commandFd_, POLLIN, 0}};
    int n;
    do {
        n = ::poll(fds, 3, waitMs);  // a descriptor of -1 is skipped
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_logInstance.err(gloox::LogAreaClassConnectionTCPClient,
                          std::string("poll: ") + std::strerror(errno));
        return gloox::ConnIoError;  // the connection is left as it is; the owner waits before trying again
    }
    if (n == 0 || fds[0].revents == 0) {
        return gloox::ConnNoError;  // the time is up, or the owner wants the thread
    }
    // Readable, closed or failed: the library reads it without waiting and handles each case.
    return gloox::ConnectionTCPClient::recv(0);
}

gloox::ConnectionBase* IMTcpConnection::newInstance() const {
    return new IMTcpConnection(m_handler, m_logInstance, m_server, m_port, stopFd_, commandFd_, timeoutMs_);
}
