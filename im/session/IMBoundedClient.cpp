// Metering the plain XMPP stream on its way to the parser.
#include "im/session/IMBoundedClient.h"

#include "app/Log.h"

void IMBoundedClient::handleConnect(const gloox::ConnectionBase* connection) {
    meter_.Reset();
    gloox::Client::handleConnect(connection);
}

bool IMBoundedClient::Admit(const std::string& data) {
    if (meter_.Feed(data)) {
        return true;
    }
    LogError("IMSession::Receive()", "the XMPP server sent " + meter_.Problem() + "; connection closed");
    // As the library does on a parse error, but through the public call (the client's own
    // reason-taking one is private): the listener hears of a disconnect all the same.
    disconnect();
    return false;
}

void IMBoundedClient::handleReceivedData(const gloox::ConnectionBase* connection, const std::string& data) {
    const bool plain = !(m_encryption && m_encryptionActive) && !(m_compression && m_compressionActive);
    if (plain && !Admit(data)) {
        return;
    }
    gloox::Client::handleReceivedData(connection, data);
}

void IMBoundedClient::handleDecryptedData(const gloox::TLSBase* base, const std::string& data) {
    const bool plain = !(m_compression && m_compressionActive);
    if (plain && !Admit(data)) {
        return;
    }
    gloox::Client::handleDecryptedData(base, data);
}

void IMBoundedClient::handleDecompressedData(const std::string& data) {
    if (!Admit(data)) {
        return;
    }
    gloox::Client::handleDecompressedData(data);
}
