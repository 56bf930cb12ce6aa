// Presences outside the roster are not used; the roster listener reports the friends'.
#pragma once

#include <gloox/presencehandler.h>

class IMPresencehandler : public gloox::PresenceHandler {
public:
    void handlePresence(const gloox::Presence&) override {}
};
