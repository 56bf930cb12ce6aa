// A self-signed certificate for 127.0.0.1 (OpenSSL) and an https server over it (cpp-httplib).
#include "tests/support/HttpsRedirector.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace testsupport {

namespace {

// Opens the file, hands it to `write`, and succeeds only when the writer returned 1 (what
// OpenSSL's PEM writers return on success) and the file then closed cleanly; fclose runs even
// after a failed write, so the FILE is never left open.
bool WritePem(const std::string& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool ok = write(file) == 1;
    return std::fclose(file) == 0 && ok;
}

// A key and a certificate valid for an hour, for the address 127.0.0.1.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
    // An EC key on the P-256 curve; both objects are held by unique_ptr with their OpenSSL free
    // functions, so every early return below releases them.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        return false;
    }
    // The value 2 means X.509 version 3, which the extensions added below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from 60 seconds before now, so a clock slightly behind this machine's still accepts
    // it, until 3600 seconds after now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name: the certificate is self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names the certificate as both issuer and subject, which X509V3_EXT_conf_nid uses
    // to build the extensions.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (extension == nullptr) {
            return false;
        }
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The certificate is signed with its own key under SHA-256; X509_sign returns 0 when signing
    // fails.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return false;
    }
    // The private key is written unencrypted (no cipher, no passphrase); the key file is written
    // only after the certificate file succeeded.
    return WritePem(certPath, [&](FILE* f) { return PEM_write_X509(f, cert.get()); }) &&
           WritePem(keyPath, [&](FILE* f) {
               return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}

}  // namespace

// Keeps the httplib server, the thread that runs its accept loop and the port it got; defining it
// here keeps httplib out of the header.
struct HttpsRedirector::Server {
    Server(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
};

HttpsRedirector::HttpsRedirector(std::string location) : location_(std::move(location)) {}

// stop() comes before join() because listen_after_bind() blocks until the server is stopped, so
// joining first would hang; after a failed Start the thread is not joinable and only stop runs.
HttpsRedirector::~HttpsRedirector() {
    if (server_) {
        server_->server.stop();
        if (server_->thread.joinable()) {
            server_->thread.join();
        }
    }
}

// The order matters: the certificate must exist before the server loads it, the handlers before
// listening, and the bind before the thread, so the port is known before Start returns. A failed
// Start may leave server_ set, which the destructor handles.
bool HttpsRedirector::Start(std::string& problem) {
    const std::string key = folder_.File("key.pem");
    if (!MakeCertificate(CertificateFile(), key)) {
        problem = "cannot make a certificate";
        return false;
    }
    server_ = std::make_unique<Server>(CertificateFile(), key);
    if (!server_->server.is_valid()) {
        problem = "the https server does not take the certificate";
        return false;
    }
    const auto redirect = [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location_, 302);
    };
    // Every GET and POST, on any path, gets a 302 to location_.
    server_->server.Get(".*", redirect);
    server_->server.Post(".*", redirect);
    server_->port = server_->server.bind_to_any_port("127.0.0.1");
    if (server_->port <= 0) {
        problem = "cannot bind 127.0.0.1";
        return false;
    }
    // The thread uses server_ through `this`, so the object must not be destroyed before the
    // destructor has stopped and joined it.
    server_->thread = std::thread([this] { server_->server.listen_after_bind(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms for up to 30 seconds until the accept loop reports it runs.
    while (!server_->server.is_running() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!server_->server.is_running()) {
        problem = "the https server did not start";
        return false;
    }
    return true;
}

// Before Start has made a server, the URL carries port 0.
std::string HttpsRedirector::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_ ? server_->port : 0) + path;
}

}  // namespace testsupport
