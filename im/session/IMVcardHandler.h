// vCard answers: a fetched vCard becomes IMEV_VCARD (with a copy), a store's answer
// IMEV_VCARD_STORED, a failed fetch IMEV_VCARD_FETCHED.
#pragma once

#include <gloox/vcard.h>
#include <gloox/vcardhandler.h>

#include <utility>

#include "im/session/IMEventPoster.h"

class IMVcardHandler : public gloox::VCardHandler {
public:
    // `own` is the account's bare JID: the server answers for the account itself without a
    // "from" (RFC 6120 8.1.2.1), so an answer from nobody is the own vCard.
    IMVcardHandler(IMEventPoster* poster, gloox::JID own) : poster_(poster), own_(std::move(own)) {}
    void handleVCard(const gloox::JID& jid, const gloox::VCard* vcard) override {
        auto event = IMEventPoster::Make(IMEV_VCARD);
        event->peer = Owner(jid);
        // A reply without vCard data counts as an empty vCard.
        event->vcard = vcard ? std::make_unique<gloox::VCard>(*vcard) : std::make_unique<gloox::VCard>();
        poster_->Post(std::move(event));
    }
    void handleVCardResult(VCardContext context, const gloox::JID& jid, gloox::StanzaError) override {
        auto event = IMEventPoster::Make(context == StoreVCard ? IMEV_VCARD_STORED : IMEV_VCARD_FETCHED);
        event->peer = Owner(jid);
        poster_->Post(std::move(event));
    }

private:
    const gloox::JID& Owner(const gloox::JID& from) const { return from ? from : own_; }

    IMEventPoster* poster_;
    gloox::JID own_;
};
