// Starting coturn on free loopback ports and waiting until it answers.
#include "tests/support/CoturnServer.h"

#include <chrono>
#include <thread>

#include "tests/support/SipPeers.h"

namespace testsupport {

using namespace std::chrono_literals;

// Each attempt picks a two-port block free on every given address, starts coturn on it and waits
// for answers; only a bind clash shown in coturn's log leads to another attempt.
bool CoturnServer::Start(const Addresses& addresses, std::string& problem) {
    if (!HaveProgram("turnserver")) {
        problem = "coturn is not installed";
        return false;
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // A span of 2 is claimed even with one address, so P+1 is never given to another server
        // meanwhile.
        port_ = FreePort({.span = 2}, addresses);
        if (port_ <= 0) {
            problem = "no free port pair for coturn";
            return false;
        }
        std::vector<std::string> argv = {"turnserver", "-n", "--stun-only"};
        for (const auto& address : addresses) {
            argv.insert(argv.end(), {"-L", address});
        }
        argv.insert(argv.end(), {"-p", std::to_string(port_), "--no-cli", "--no-tcp", "--no-tls", "--no-dtls",
                                 "--log-file", "stdout", "--simple-log", "--pidfile", dir_.File("turn.pid"),
                                 "--db", dir_.File("turndb")});
        if (!proc_.Start(argv, dir_.File("turnserver.log"))) {
            problem = "coturn did not start";
            return false;
        }
        // The block may be taken by another process between the free-port check and coturn's own
        // bind, which is what the loop retries.
        if (Answers(addresses, problem)) {
            return true;
        }
        const std::string log = proc_.Log();
        // The log is read before stopping, since the decision to retry rests on it.
        proc_.Stop();
        // Any other failure is not a race for the port, so retrying on a new port would not help.
        if (!SaysAddressInUse(log)) {
            problem += ": " + log;
            return false;
        }
    }
    problem = "every port coturn was given was taken first: " + proc_.Log();
    return false;
}

// Polls every address on P (and on P+1 with two addresses) in turn, all against one shared
// deadline.
bool CoturnServer::Answers(const Addresses& addresses, std::string& problem) {
    // The change request's other port exists only when there is another address to answer from.
    std::vector<int> ports = {port_};
    if (addresses.size() > 1) {
        ports.push_back(port_ + 1);
    }
    const auto until = std::chrono::steady_clock::now() + kPeerStartTimeout;
    for (const auto& address : addresses) {
        for (const int port : ports) {
            // coturn keeps trying a port it cannot bind, so its log is what tells.
            while (!WaitForStunAnswer(address, port, 200ms)) {
                if (SaysAddressInUse(proc_.Log()) || !proc_.Running() ||
                    std::chrono::steady_clock::now() >= until) {
                    problem = "coturn is not serving " + address + ":" + std::to_string(port);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace testsupport
