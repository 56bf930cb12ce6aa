// The servers of the main window's end-to-end tests, all on loopback: the simulated operator (in
// process), kamailio with digest authentication and coturn as the STUN server.
#pragma once

#include <memory>
#include <string>

#include "tests/support/CoturnServer.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/SipPeers.h"
#include "tools/opsim/Simulator.h"

class LoginEnvironment {
public:
    // Starts everything; false (with the reason) when a server cannot be started.
    bool Start(std::string& problem);

    opsim::Simulator& sim() { return sim_; }
    // The simulated operator as a test starts from: no overrides, both web listeners up.
    void ResetOperator();
    int sipPort() const { return kamailio_.port(); }
    int stunPort() const { return coturn_.port(); }
    std::string webPrimary() const { return sim_.ListenerAddress(0); }
    std::string webBackup() const { return sim_.ListenerAddress(1); }
    std::string KamailioLog() const { return kamailio_.Log(); }
    // A UDP port on 127.0.0.1 where nothing answers.
    int silentSipPort() const { return silentPort_; }

private:
    opsim::Simulator sim_;
    testsupport::KamailioServer kamailio_;
    testsupport::CoturnServer coturn_;
    int silentPort_ = 0;
};
