// Service-discovery answers are not used; discovery sets from others are refused.
#pragma once

#include <gloox/discohandler.h>

class IMDiscoHandler : public gloox::DiscoHandler {
public:
    void handleDiscoInfo(const gloox::JID&, const gloox::Disco::Info&, int) override {}
    void handleDiscoItems(const gloox::JID&, const gloox::Disco::Items&, int) override {}
    void handleDiscoError(const gloox::JID&, const gloox::Error*, int) override {}
    bool handleDiscoSet(const gloox::IQ&) override { return false; }
};
