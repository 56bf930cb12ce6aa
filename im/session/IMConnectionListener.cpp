// Connect, disconnect and certificate checks of the XMPP session.
#include "im/session/IMConnectionListener.h"

#include "app/Log.h"

void IMConnectionListener::onConnect() {
    // A new connection starts with no certificate reason left from an earlier attempt.
    tlsFailure_.clear();
    poster_->Post(IMEventPoster::Make(IMEV_CONNECTED));
}

void IMConnectionListener::onDisconnect(gloox::ConnectionError e) {
    auto event = IMEventPoster::Make(IMEV_DISCONNECTED);
    event->error = e;
    // The stream error is read only for a stream-error disconnect and only when a client was
    // given; a conflict error also sets resourceConflict.
    if (e == gloox::ConnStreamError && client_) {
        event->streamError = client_->streamError();
        event->resourceConflict = client_->streamError() == gloox::StreamErrorConflict;
    }
    // The certificate reason is added only when onTLSConnect refused a certificate before this
    // disconnect.
    if (e == gloox::ConnTlsFailed && !tlsFailure_.empty()) {
        event->text = "certificate refused: " + tlsFailure_;
    }
    // The reason is cleared after the disconnect, so a later disconnect cannot report it again.
    tlsFailure_.clear();
    poster_->Post(std::move(event));
}

bool IMConnectionListener::onTLSConnect(const gloox::CertInfo& info) {
    // Only CertOk is accepted; any other status records the reason, writes a log line and ends the
    // TLS handshake.
    if (info.status == gloox::CertOk) {
        return true;
    }
    tlsFailure_ = DescribeCertStatus(info.status);
    LogError("IMConnectionListener::onTLSConnect()", "XMPP server certificate refused (" + tlsFailure_ +
                                                         "), subject \"" + info.server + "\", issuer \"" +
                                                         info.issuer + "\"");
    return false;
}

std::string IMConnectionListener::DescribeCertStatus(int status) {
    static const struct {
        int bit;
        const char* text;
    } kBits[] = {
        {gloox::CertInvalid, "not trusted"},
        {gloox::CertSignerUnknown, "unknown issuer"},
        {gloox::CertRevoked, "revoked"},
        {gloox::CertExpired, "expired"},
        {gloox::CertNotActive, "not yet valid"},
        {gloox::CertWrongPeer, "issued for another server"},
        {gloox::CertSignerNotCa, "issuer is not a CA"},
    };
    std::string text;
    // Set bits are named in table order, joined by ", "; for example, CertInvalid together with
    // CertSignerUnknown gives "not trusted, unknown issuer". Bits not in the table add nothing.
    for (const auto& b : kBits) {
        if (status & b.bit) {
            text += (text.empty() ? "" : ", ");
            text += b.text;
        }
    }
    return text;
}
