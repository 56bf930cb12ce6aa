// How the session names people: IM number + "@" + server, and back.
#pragma once

#include <gloox/jid.h>

#include <string>

// The fixed resource of the own JID.
inline constexpr const char* kOwnResource = "Vesko";

// "<imNumber>@<server>" (no resource).
std::string BareJidText(const std::string& imNumber, const std::string& server);

// The IM number of a JID of this server: its user part, when its domain is `server` (compared
// without regard to ASCII case) and the user part is not empty; empty for anyone else, so a
// sender from another domain can never pass for a friend of the same number.
std::string UserIdFromJid(const gloox::JID& jid, const std::string& server);
