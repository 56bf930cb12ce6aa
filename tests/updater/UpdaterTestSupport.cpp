// Keys, catalogs and folder snapshots for the updater tests.
#include "UpdaterTestSupport.h"

#include <sys/stat.h>

#include "updater/MainInstance.h"
#include "updater/ReleaseCatalog.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace updatertest {

// Generates a fresh Ed25519 key for each call, and keeps the private half as PEM text and the
// public half as raw bytes.
KeyPair MakeKeyPair() {
    KeyPair pair;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free);
    // The PEM text is written into an in-memory BIO. BIO_get_mem_data hands back a pointer into
    // that BIO's buffer and its length. The buffer is freed with the BIO, so the text is copied
    // into the string before returning.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    pair.privatePem.assign(data, static_cast<std::size_t>(length));
    // size starts as the array's capacity and is passed in for the raw public key to be written
    // into it; a raw Ed25519 public key is 32 bytes.
    std::size_t size = pair.publicKey.size();
    EVP_PKEY_get_raw_public_key(key.get(), pair.publicKey.data(), &size);
    return pair;
}

// Size and SHA256 for each entry are computed from that FileSpec's bytes, so the entries always
// match the bytes given. An empty list yields a releases element with no files in it.
std::string CatalogXml(const std::vector<FileSpec>& files, const std::string& link) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<releases Version=\"2.0.112.1811\" PackageLink=\"" +
        link + "\" Description=\"test\">\n";
    for (const FileSpec& file : files) {
        std::array<unsigned char, 32> digest{};
        unsigned int length = 0;
        // The SHA-256 digest of the file bytes fills all 32 bytes of digest and is then rendered
        // as hex by Sha256Hex.
        EVP_Digest(file.bytes.data(), file.bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
        xml += "  <files Name=\"" + file.name + "\" Size=\"" + std::to_string(file.bytes.size()) +
               "\" SHA256=\"" + updater::Sha256Hex(digest) + "\"/>\n";
    }
    return xml + "</releases>\n";
}

std::string SignedCatalog(const std::string& body, const KeyPair& key) {
    auto signature = updater::SignCatalogBody(body, key.privatePem);
    return updater::JoinCatalogSignature(body, *signature);
}

std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> files;
    // Only regular files are kept. Sorting by relative path makes two snapshots of the same tree
    // compare equal with ==, whatever order the iterator walked it in.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.emplace_back(fs::relative(entry.path(), folder).string(), bytes.str());
    }
    std::sort(files.begin(), files.end());
    return files;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    // A failed stat, for example on a missing file, yields 0.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool WaitForLockHolder(const std::string& lockPath, pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms until the deadline. A match needs the lock held, a pid readable from it,
    // and that pid equal to the one asked for unless pid is 0. Returns false when time runs out.
    while (std::chrono::steady_clock::now() < deadline) {
        if (updater::InstanceLockHeld(lockPath)) {
            const std::optional<pid_t> holder = updater::InstanceLockPid(lockPath);
            if (holder && (pid == 0 || *holder == pid))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace updatertest
