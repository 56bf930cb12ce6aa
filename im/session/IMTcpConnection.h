// The XMPP session's TCP connection: the library's own, except that connecting has a time limit
// and gives up at once when the session shuts down, so neither can hang.
#pragma once

#include <gloox/connectiontcpclient.h>

#include <string>

class IMTcpConnection : public gloox::ConnectionTCPClient {
public:
    // `wakeFd` becomes readable when the owner wants the attempt abandoned (-1 for none).
    IMTcpConnection(gloox::ConnectionDataHandler* cdh, const gloox::LogSink& log, const std::string& host,
                    int port, int wakeFd, int timeoutMs);

    gloox::ConnectionError connect() override;
    gloox::ConnectionBase* newInstance() const override;

private:
    int wakeFd_;
    int timeoutMs_;
};

// A connected, blocking TCP socket to host:port (numeric addresses need no name lookup), or -1
// after the time limit, on failure, or when wakeFd became readable; `error` then says why.
int ConnectTcpWithTimeout(const std::string& host, int port, int timeoutMs, int wakeFd, std::string* error);
