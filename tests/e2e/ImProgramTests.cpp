// The IM test programs' main().
#include "tests/e2e/ImProgramTests.h"

#include <cstdlib>

#include "tests/e2e/ProgramTestSupport.h"

ProsodyServer* g_xmpp = nullptr;

int RunImProgramTests(int& argc, char** argv, const std::string& talkLog,
                      const std::map<std::string, std::string>& accounts, const std::string& searchFixture) {
    ProsodyServer xmpp;
    const int result =
        RunProgramTestsInEnvironment(argc, argv, talkLog, [&](LoginEnvironment& env, std::string& problem) {
            if (!xmpp.Start(accounts, searchFixture)) {
                problem = "prosody: " + xmpp.error();
                return false;
            }
            g_xmpp = &xmpp;
            env.sim().WithState([&](opsim::SimState& state) {
                state.servers.xmpp = std::string(ProsodyServer::kHost) + ":" + std::to_string(xmpp.port());
            });
            ::setenv("QUILLO_TRUST_CA", xmpp.certificate().c_str(), 1);
            return true;
        });
    g_xmpp = nullptr;
    return result;
}
