// Building a release folder: the files under <link>/ and the signed catalog "releaseCatalog".
#pragma once

#include <string>

namespace release {

struct ReleaseOptions {
    std::string privateKeyPem;  // the signing key's PEM text
    std::string fromFolder;     // the files to release (regular files directly in it)
    std::string outFolder;      // gets releaseCatalog and <packageLink>/<files>
    std::string version;
    std::string packageLink;
    std::string description;
};

// Empty on success, else what went wrong.
std::string BuildRelease(const ReleaseOptions& options);

// A new Ed25519 private key in PEM form; empty on failure.
std::string GeneratePrivateKeyPem();

}  // namespace release
