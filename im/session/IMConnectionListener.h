// Connection state for the IM panel: IMEV_CONNECTED and IMEV_DISCONNECTED; checks the server's
// certificate, and ends the login (with a log line and the reason in the event) when it fails.
#pragma once

#include <gloox/clientbase.h>
#include <gloox/connectionlistener.h>

#include <string>

#include "im/session/IMEventPoster.h"

class IMConnectionListener : public gloox::ConnectionListener {
public:
    // `client` tells the stream error of a disconnect; may be null.
    IMConnectionListener(IMEventPoster* poster, gloox::ClientBase* client)
        : poster_(poster), client_(client) {}

    void onConnect() override;
    void onDisconnect(gloox::ConnectionError e) override;
    bool onTLSConnect(const gloox::CertInfo& info) override;

    // The certificate problems as text ("not trusted, unknown issuer"); empty for CertOk.
    static std::string DescribeCertStatus(int status);

private:
    IMEventPoster* poster_;
    gloox::ClientBase* client_;
    std::string tlsFailure_;  // why the last certificate was refused, until the disconnect reports it
};
