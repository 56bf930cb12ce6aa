// The XMPP session's TCP connection: the library's own, except that connecting has a time limit
// and gives up at once when the session shuts down, so neither can hang, and that waiting for
// data also ends when the session has a command to run or shuts down. The session's thread can
// so wait without a time limit and sleeps until the server, a caller or the shut-down needs it.
#pragma once

#include <gloox/connectiontcpclient.h>

#include <string>

class IMTcpConnection : public gloox::ConnectionTCPClient {
public:
    // `stopFd` becomes readable when the owner shuts down: a connect is abandoned and a wait for
    // data ends. `commandFd` becomes readable when the owner has work: a wait for data ends.
    // Either may be -1 (none).
    IMTcpConnection(gloox::ConnectionDataHandler* cdh, const gloox::LogSink& log, const std::string& host,
                    int port, int stopFd, int commandFd, int timeoutMs);

    gloox::ConnectionError connect() override;
    // Waits up to `timeout` microseconds (-1: no limit) for data, a command or the stop, and
    // reads and hands on what arrived. Returns ConnNoError without reading when woken for a
    // command or the stop.
    gloox::ConnectionError recv(int timeout) override;
    gloox::ConnectionBase* newInstance() const override;

private:
    int stopFd_;
    int commandFd_;
    int timeoutMs_;
};

// A connected, blocking TCP socket to host:port (numeric addresses need no name lookup), or -1
// after the time limit, on failure, or when wakeFd became readable; `error` then says why.
int ConnectTcpWithTimeout(const std::string& host, int port, int timeoutMs, int wakeFd, std::string* error);
