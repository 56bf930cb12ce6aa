// The IM test programs' main().
#include "tests/e2e/ImProgramTests.h"

#include <cstdlib>

#include "im/panel/CIMpanel.h"

// Points at the server only while RunImProgramTests' environment is up; the tests read it for
// prosody's log when an IM login fails.
ProsodyServer* g_xmpp = nullptr;

int RunImProgramTests(int& argc, char** argv, const std::string& talkLog,
                      const std::map<std::string, std::string>& accounts, const std::string& searchFixture) {
    // The server lives in this frame, so g_xmpp is set back to null before returning and never
    // outlives it.
    ProsodyServer xmpp;
    const int result =
        RunProgramTestsInEnvironment(argc, argv, talkLog, [&](LoginEnvironment& env, std::string& problem) {
            // A failed start fails the whole environment: the reason goes into problem with a
            // "prosody: " prefix, and g_xmpp stays null.
            if (!xmpp.Start(accounts, searchFixture)) {
                problem = "prosody: " + xmpp.error();
                return false;
            }
            g_xmpp = &xmpp;
            env.sim().WithState([&](opsim::SimState& state) {
                // The simulated operator hands the program the server as its fixed host name, a
                // colon and the port the server was started on.
                state.servers.xmpp = std::string(ProsodyServer::kHost) + ":" + std::to_string(xmpp.port());
            });
            ::setenv("QUILLO_TRUST_CA", xmpp.certificate().c_str(), 1);
            return true;
        });
    g_xmpp = nullptr;
    return result;
}

void ImProgramTest::SetUp() {
    ProgramTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(WriteSettings());
}

void ImProgramTest::RunProgram() {
    // A running program goes first, main window before core, so the new one starts from the
    // settings file alone.
    main_.reset();
    core_.reset();
    StartProgram();
    PressLogin("10000001", "quillo1");
    // SIP must register first (kamailio's log on failure), then the IM panel must report itself
    // logged in (prosody's log on failure).
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1; })) << g_env->KamailioLog();
    ASSERT_TRUE(WaitFor([&] { return main_->ImPanel()->Model().LoggedIn(); })) << g_xmpp->Log();
}
