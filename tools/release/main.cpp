// quillo-release: makes signing keys and signed releases for mendfast.
//
//   quillo-release keygen KEY.pem
//   quillo-release pubkey KEY.pem
//   quillo-release make --key KEY.pem --from DIR --out OUT --version 2.0.112.1811 --link r2011
//                       [--description TEXT]
#include "ReleaseBuilder.h"

#include "platform/AtomicFile.h"
#include "updater/CatalogSignature.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Prints the usage text to stderr and returns 2, the exit status for every malformed command line.
int Usage() {
    std::fputs(
        "usage:\n"
        "  quillo-release keygen KEY.pem      new Ed25519 signing key (mode 0600); prints the public key\n"
        "  quillo-release pubkey KEY.pem      prints the public key (base64) to configure in the updater\n"
        "  quillo-release make --key KEY.pem --from DIR --out OUT --version V --link LINK "
        "[--description TEXT]\n"
        "      copies the files of DIR to OUT/LINK/ and writes the signed catalog OUT/releaseCatalog\n",
        stderr);
    return 2;
}

// Reads the key file whole. On failure it prints the path itself, so callers only need to return
// 1.
bool ReadKey(const std::string& path, std::string& pem) {
    if (!platform::ReadWholeFile(path, pem)) {
        std::fprintf(stderr, "quillo-release: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Derives the public key from the private PEM and prints it in base64 on stdout. Returns 1 if the
// PEM is not an Ed25519 private key.
int PrintPublicKey(const std::string& pem) {
    auto key = updater::PublicKeyOfPrivatePem(pem);
    if (!key) {
        std::fputs("quillo-release: not an Ed25519 private key\n", stderr);
        return 1;
    }
    std::printf("%s\n", updater::PublicKeyToBase64(*key).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) {
        const std::string pem = release::GeneratePrivateKeyPem();
        // Mode 0600 keeps the key file readable only by its owner. An empty PEM from key
        // generation is reported as a write failure.
        if (pem.empty() || !platform::WriteFileAtomically(argv[2], pem, 0600)) {
            std::fprintf(stderr, "quillo-release: cannot write %s\n", argv[2]);
            return 1;
        }
        // The public key is derived from the PEM just written, so keygen prints what pubkey would
        // print for the new file.
        return PrintPublicKey(pem);
    }
    if (command == "pubkey" && argc == 3) {
        std::string pem;
        return ReadKey(argv[2], pem) ? PrintPublicKey(pem) : 1;
    }
    // make takes flag/value pairs after the command, so argc must be even. For example, the
    // program name, make and five pairs give argc 12.
    if (command != "make" || argc % 2 != 0) {
        return Usage();
    }
    std::map<std::string, std::string> options;
    // A flag given twice keeps its last value. Unknown flags are stored but never read.
    for (int i = 2; i + 1 < argc; i += 2) {
        options[argv[i]] = argv[i + 1];
    }
    // operator[] inserts an empty value for an absent flag, so missing flags and empty-valued
    // flags are both rejected.
    for (const char* required : {"--key", "--from", "--out", "--version", "--link"}) {
        if (options[required].empty()) {
            return Usage();
        }
    }
    release::ReleaseOptions release;
    if (!ReadKey(options["--key"], release.privateKeyPem)) {
        return 1;
    }
    release.fromFolder = options["--from"];
    release.outFolder = options["--out"];
    release.version = options["--version"];
    release.packageLink = options["--link"];
    // --description is optional; when it is absent, operator[] yields an empty string.
    release.description = options["--description"];
    const std::string error = release::BuildRelease(release);
    if (!error.empty()) {
        std::fprintf(stderr, "quillo-release: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
