// What the program's IM end-to-end tests share: a real prosody beside the login environment, with
// the simulated operator handing the program its address.
#pragma once

#include <map>
#include <string>

#include "tests/e2e/ProgramTestSupport.h"
#include "tests/im/ProsodyServer.h"

// The IM server while the tests run, or null when it (or the login environment) could not be
// started; g_envProblem then says why.
extern ProsodyServer* g_xmpp;

// main() of an IM test program: the login environment, prosody with these accounts and this
// search directory (tab-separated, a header line first), the program trusting its CA; then the
// tests.
int RunImProgramTests(int& argc, char** argv, const std::string& talkLog,
                      const std::map<std::string, std::string>& accounts, const std::string& searchFixture);

// The frame of an IM end-to-end test: the program's, with a settings file of defaults.
class ImProgramTest : public ProgramTest {
protected:
    void SetUp() override;
    // Starts the program (a running one goes first), logs in as 10000001 and waits until SIP is
    // registered and the IM page is online.
    void RunProgram();
};
