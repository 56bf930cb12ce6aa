// The public key that release catalogs must be signed with. Taken from the environment variable
// QUILLO_UPDATE_PUBKEY (the key text itself), else from the file "quillo/update-key.pub" in the
// config folder. Either holds a PEM public key or the 32 raw key bytes in base64.
#pragma once

#include "updater/CatalogSignature.h"

#include <string>

namespace updater {

inline constexpr const char* kPublicKeyVariable = "QUILLO_UPDATE_PUBKEY";
inline constexpr const char* kPublicKeyFile = "quillo/update-key.pub";

struct TrustedKey {
    enum class State { missing, unreadable, ok };
    State state = State::missing;
    Ed25519PublicKey key{};
    std::string source;  // where it came from, for messages
};

// `envValue` is the variable's value (nullptr when unset), `configFolder` the XDG config folder.
TrustedKey LoadTrustedKey(const char* envValue, const std::string& configFolder);
// The same from this process's environment and config folder.
TrustedKey LoadTrustedKey();

}  // namespace updater
