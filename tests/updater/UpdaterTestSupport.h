// Shared pieces of the updater tests: signing keys, signed catalogs and file helpers.
#pragma once

#include "updater/CatalogSignature.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace updatertest {

struct KeyPair {
    std::string privatePem;
    updater::Ed25519PublicKey publicKey{};
};
KeyPair MakeKeyPair();

struct FileSpec {
    std::string name;
    std::string bytes;
};
// A catalog body listing the files with their true sizes and digests.
std::string CatalogXml(const std::vector<FileSpec>& files, const std::string& link = "r2011");
// The body followed by its signature line.
std::string SignedCatalog(const std::string& body, const KeyPair& key);

// Every regular file below a folder as "relative path" -> bytes, for before/after comparisons.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder);

// The permission bits of a file (0 when it cannot be read).
mode_t ModeOf(const std::string& path);

// Waits until some process holds the single-instance lock with a pid written in it (any pid when
// `pid` is 0). Generous by default: a sanitizer build on a busy machine can take seconds to start.
bool WaitForLockHolder(const std::string& lockPath, pid_t pid = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace updatertest
