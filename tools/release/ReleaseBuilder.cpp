// Hashing, copying and signing the files of a release.
#include "ReleaseBuilder.h"

#include "platform/AtomicFile.h"
#include "updater/CatalogSignature.h"
#include "updater/ReleaseCatalog.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace release {
namespace fs = std::filesystem;

namespace {

// Reads the whole file into bytes so the caller can copy exactly the bytes that were hashed.
// Returns true only when the read succeeds, EVP_Digest returns 1 and it reports exactly 32 digest
// bytes.
bool Sha256OfFile(const std::string& path, std::array<unsigned char, 32>& digest, std::string& bytes) {
    if (!platform::ReadWholeFile(path, bytes)) {
        return false;
    }
    unsigned int length = 0;
    return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
           length == digest.size();
}

}  // namespace

// Generates an Ed25519 key with OpenSSL's one-call keygen and writes it as unencrypted PEM (no
// cipher, no passphrase) into a memory BIO. The unique_ptr deleters free the key and the BIO on
// every return path. Returns empty if creating the key or the BIO fails, or if the PEM write
// fails.
std::string GeneratePrivateKeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    // BIO_get_mem_data points data into the BIO's own buffer, so the string must be copied out
    // before bio is freed on return.
    long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// The steps run in this order: check the link, list and sort the source files, create OUT/link,
// then hash, copy and record each file. The catalog is printed, signed and written only after
// every file has been copied. An early error return leaves the files copied so far in place and
// writes no catalog.
std::string BuildRelease(const ReleaseOptions& options) {
    if (!updater::IsPlainSegment(options.packageLink)) {
        return "the package link must be a plain path segment";
    }
    std::vector<std::string> names;
    std::error_code ec;
    // Only regular files directly inside fromFolder are taken; subfolders are skipped. With the
    // error_code overload, a folder that cannot be opened yields an empty range and sets ec, which
    // is checked after the loop.
    for (const fs::directory_entry& entry : fs::directory_iterator(options.fromFolder, ec)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    if (ec) {
        return "cannot list " + options.fromFolder + ": " + ec.message();
    }
    if (names.empty()) {
        return "no files in " + options.fromFolder;
    }
    // Sorting by name makes the catalog order independent of directory listing order, so the same
    // input gives the same signed body.
    std::sort(names.begin(), names.end());

    const std::string fileFolder = options.outFolder + "/" + options.packageLink;
    // create_directories also creates a missing outFolder, and a folder that already exists is not
    // an error.
    fs::create_directories(fileFolder, ec);
    if (ec) {
        return "cannot create " + fileFolder + ": " + ec.message();
    }

    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("releases");
    root->SetAttribute("Version", options.version);
    root->SetAttribute("PackageLink", options.packageLink);
    root->SetAttribute("Description", options.description);
    doc.LinkEndChild(root);
    for (const std::string& name : names) {
        // The name is checked before it is joined into the output path. The first bad name stops
        // the build, and the files before it stay copied.
        if (!updater::IsPlainSegment(name)) {
            return "not a plain file name: " + name;
        }
        std::array<unsigned char, 32> digest{};
        std::string bytes;
        if (!Sha256OfFile(options.fromFolder + "/" + name, digest, bytes)) {
            return "cannot read " + name;
        }
        // The bytes written are the same buffer that was hashed, so the Size and SHA256 attributes
        // describe exactly the copied file.
        if (!platform::WriteFileAtomically(fileFolder + "/" + name, bytes, 0644)) {
            return "cannot write " + fileFolder + "/" + name;
        }
        auto* file = new TiXmlElement("files");
        file->SetAttribute("Name", name);
        file->SetAttribute("Size", std::to_string(bytes.size()));
        file->SetAttribute("SHA256", updater::Sha256Hex(digest));
        root->LinkEndChild(file);
    }

    // The signature covers this exact printed text, indentation included. The same body string
    // goes to both SignCatalogBody and JoinCatalogSignature.
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    const std::string body = printer.Str();
    auto signature = updater::SignCatalogBody(body, options.privateKeyPem);
    // Every signing failure is reported as a key problem.
    if (!signature) {
        return "the key is not an Ed25519 private key in PEM form";
    }
    // The catalog sits at the root of outFolder, beside the link folder, and is the last file
    // written.
    const std::string catalogPath = options.outFolder + "/releaseCatalog";
    if (!platform::WriteFileAtomically(catalogPath, updater::JoinCatalogSignature(body, *signature), 0644)) {
        return "cannot write " + catalogPath;
    }
    return {};
}

}  // namespace release
