// Finding the configured release-signing key.
#include "updater/TrustedKey.h"

#include "platform/AtomicFile.h"
#include "platform/XdgPaths.h"

#include <sys/stat.h>
#include <cstdlib>

namespace updater {

// A non-empty variable wins over the file, and an empty one counts as unset. A file that is not
// there leaves state missing with an empty source. A path that exists but is not a regular file,
// is over 64 KiB or cannot be read gives unreadable, with the path as source.
TrustedKey LoadTrustedKey(const char* envValue, const std::string& configFolder) {
    TrustedKey trusted;
    std::string text;
    if (envValue != nullptr && *envValue != '\0') {
        trusted.source = kPublicKeyVariable;
        text = envValue;
    } else {
        if (configFolder.empty()) {
            return trusted;
        }
        const std::string path = configFolder + "/" + kPublicKeyFile;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return trusted;
        }
        trusted.source = path;
        if (!S_ISREG(info.st_mode) || info.st_size > 64 * 1024 || !platform::ReadWholeFile(path, text)) {
            trusted.state = TrustedKey::State::unreadable;
            return trusted;
        }
    }
    // Both sources go through the same parser. Text it rejects gives unreadable, and the source is
    // kept for the message.
    auto key = ParsePublicKeyText(text);
    if (!key) {
        trusted.state = TrustedKey::State::unreadable;
        return trusted;
    }
    trusted.key = *key;
    trusted.state = TrustedKey::State::ok;
    return trusted;
}

TrustedKey LoadTrustedKey() {
    return LoadTrustedKey(std::getenv(kPublicKeyVariable), platform::ConfigFolder());
}

}  // namespace updater
