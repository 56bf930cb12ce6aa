// The XMPP client whose incoming stream passes XmppStreamMeter before the library parses it.
// Beyond a bound the connection is closed (a line in the talk log); the
// session reports the disconnect and the IM panel logs in again later.
#pragma once

#include <gloox/client.h>

#include <string>

#include "im/session/XmppStreamMeter.h"

class IMBoundedClient : public gloox::Client {
public:
    IMBoundedClient(const gloox::JID& jid, const std::string& password, int port)
        : gloox::Client(jid, password, port) {}

    void handleConnect(const gloox::ConnectionBase* connection) override;
    void handleReceivedData(const gloox::ConnectionBase* connection, const std::string& data) override;
    void handleDecryptedData(const gloox::TLSBase* base, const std::string& data) override;
    void handleDecompressedData(const std::string& data) override;

private:
    // True when the plain stream data may go on to the parser.
    bool Admit(const std::string& data);

    XmppStreamMeter meter_;
};
