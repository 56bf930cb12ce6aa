// An https server on 127.0.0.1 that answers every request with a redirect to one location, under
// a certificate made for the occasion (trust it through QUILLO_TRUST_CA = CertificateFile()).
#pragma once

#include <memory>
#include <string>

#include "tests/support/PeerProcess.h"

namespace testsupport {

class HttpsRedirector {
public:
    explicit HttpsRedirector(std::string location);
    ~HttpsRedirector();
    HttpsRedirector(const HttpsRedirector&) = delete;
    HttpsRedirector& operator=(const HttpsRedirector&) = delete;

    // False, with the reason, when the certificate or the server cannot be made.
    bool Start(std::string& problem);
    std::string Url(const std::string& path) const;
    std::string CertificateFile() const { return folder_.File("cert.pem"); }

private:
    struct Server;
    std::string location_;
    TempDir folder_;
    std::unique_ptr<Server> server_;
};

}  // namespace testsupport
