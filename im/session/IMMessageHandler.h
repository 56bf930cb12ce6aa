// Every chat message that arrives becomes an IMEV_MESSAGE event.
#pragma once

#include <gloox/message.h>
#include <gloox/messagehandler.h>

#include "im/session/IMEventPoster.h"

// Every message is turned into an event whatever its subtype; the MessageSession argument is not
// used.
class IMMessageHandler : public gloox::MessageHandler {
public:
    explicit IMMessageHandler(IMEventPoster* poster) : poster_(poster) {}
    void handleMessage(const gloox::Message& msg, gloox::MessageSession* session = nullptr) override {
        auto event = IMEventPoster::Make(IMEV_MESSAGE);
        // The sender keeps its full JID with resource; the body is passed on raw, for the receiver
        // to decode.
        event->peer = msg.from();
        event->body = msg.body();
        event->messageType = msg.subtype();
        poster_->Post(std::move(event));
    }

private:
    // Not deleted here; it must stay valid for as long as messages can arrive.
    IMEventPoster* poster_;
};
