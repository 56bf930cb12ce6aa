// Building and checking the JIDs of the community.
#include "im/session/IMJid.h"

#include <algorithm>
#include <cctype>

// No part is checked or escaped, so an empty imNumber gives "@<server>" and an empty server gives
// "<imNumber>@".
std::string BareJidText(const std::string& imNumber, const std::string& server) {
    return imNumber + "@" + server;
}

std::string UserIdFromJid(const gloox::JID& jid, const std::string& server) {
    const std::string& domain = jid.server();
    // The length check comes first so that std::equal, which walks only domain's length, never
    // reads past the end of server.
    if (server.empty() || jid.username().empty() || domain.size() != server.size()) {
        return {};
    }
    // Bytes are passed as unsigned char, as std::tolower requires, so bytes above 127 never arrive
    // as negative values.
    const bool same =
        std::equal(domain.begin(), domain.end(), server.begin(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    return same ? jid.username() : std::string();
}
