// coturn as an RFC 3489 STUN server on loopback addresses, for the STUN tests and the end-to-end
// servers. It serves UDP only (its TCP, TLS and DTLS listeners are switched off: nothing here
// speaks STUN over them), on a port P and, with two addresses, the change request's port P+1.
#pragma once

#include <string>

#include "tests/support/FreePorts.h"
#include "tests/support/PeerProcess.h"

namespace testsupport {

class CoturnServer {
public:
    // True once it answers Binding Requests on every address (and on P+1 too with two addresses);
    // started again on other ports when one was taken first. `problem` says why not.
    bool Start(const Addresses& addresses, std::string& problem);
    int port() const { return port_; }
    std::string Log() const { return proc_.Log(); }

private:
    bool Answers(const Addresses& addresses, std::string& problem);

    TempDir dir_;
    PeerProcess proc_;
    int port_ = 0;
};

}  // namespace testsupport
