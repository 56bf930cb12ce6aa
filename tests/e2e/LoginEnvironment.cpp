// Starting the end-to-end servers.
#include "tests/e2e/LoginEnvironment.h"

#include <string>

// Checks both programs first, so a missing one is reported as not installed instead of as a failed
// start.
bool LoginEnvironment::Start(std::string& problem) {
    for (const char* program : {"kamailio", "turnserver"}) {
        if (!testsupport::HaveProgram(program)) {
            problem = std::string(program) + " is not installed";
            return false;
        }
    }
    if (!sim_.Listen("127.0.0.1", 0) || !sim_.Listen("127.0.0.2", 0)) {
        problem = "the simulated operator cannot listen";
        return false;
    }
    if (!kamailio_.Start(std::string(QUILLO_SOURCE_DIR) + "/scripts/demo/kamailio.cfg.in",
                         {{"@MAXEXP@", "12"}, {"@OPSIM@", sim_.ListenerAddress(0)}})) {
        problem = "kamailio did not start: " + kamailio_.Log();
        return false;
    }
    // The STUN tests use both addresses and both ports (the change request's other port).
    if (!coturn_.Start({"127.0.0.1", "127.0.0.2"}, problem)) {
        // coturn's Start writes its own reason into problem, which gets a prefix here.
        problem = "coturn did not start: " + problem;
        return false;
    }
    silentPort_ = testsupport::FreeUdpPort();
    // Both SIP entries point at the one kamailio port; the account added here is the one the
    // refused-registration diagnosis test logs in with.
    sim_.WithState([this](opsim::SimState& state) {
        state.servers.sip = "127.0.0.1:" + std::to_string(kamailio_.port());
        state.servers.sipAlt = "127.0.0.1:" + std::to_string(kamailio_.port());
        opsim::SimAccount refused;
        refused.id = "10000003";
        refused.phone = "13800000003";
        refused.password = "quillo3";
        refused.name = "refused";
        refused.principalCents = 10000;
        state.PutAccount(refused);
    });
    return true;
}

// Undoes the overrides and downed listeners an earlier test left behind.
void LoginEnvironment::ResetOperator() {
    sim_.ClearOverrides();
    sim_.SetListenerUp(0, true);
    sim_.SetListenerUp(1, true);
}
