// vCard answers: a fetched vCard becomes IMEV_VCARD (with a copy), a store's answer
// IMEV_VCARD_STORED, a failed fetch IMEV_VCARD_FETCHED.
#pragma once

#include <gloox/vcard.h>
#include <gloox/vcardhandler.h>

#include "im/session/IMEventPoster.h"

class IMVcardHandler : public gloox::VCardHandler {
public:
    explicit IMVcardHandler(IMEventPoster* poster) : poster_(poster) {}
    void handleVCard(const gloox::JID& jid, const gloox::VCard* vcard) override {
        auto event = IMEventPoster::Make(IMEV_VCARD);
        event->peer = jid;
        // A reply without vCard data counts as an empty vCard.
        event->vcard = vcard ? std::make_unique<gloox::VCard>(*vcard) : std::make_unique<gloox::VCard>();
        poster_->Post(std::move(event));
    }
    void handleVCardResult(VCardContext context, const gloox::JID& jid, gloox::StanzaError) override {
        auto event = IMEventPoster::Make(context == StoreVCard ? IMEV_VCARD_STORED : IMEV_VCARD_FETCHED);
        event->peer = jid;
        poster_->Post(std::move(event));
    }

private:
    IMEventPoster* poster_;
};
