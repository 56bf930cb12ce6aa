// The stack against real peers on loopback: kamailio as registrar and proxy (digest, record-
// routing), sipp scenarios as callee and caller, and baresip as the other phone. The sipphone
// driver plays our side; every server is started and stopped here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"
#include "tests/support/SipPeers.h"

namespace {

using namespace std::chrono_literals;
using testsupport::BaresipPeer;
using testsupport::HavePrograms;
using testsupport::KamailioServer;
using testsupport::PeerProcess;
using testsupport::PeerRecipe;
using testsupport::SippPeer;
using testsupport::TempDir;

// The driver is looked for in the build tree named by the compile-time macro. If it was not built,
// every phone run fails to start.
const std::string kPhone = std::string(QUILLO_BINARY_DIR) + "/tools/sipphone/sipphone";

// The search resumes one past each hit, so overlapping matches count: "aa" in "aaa" gives 2.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

struct PhoneResult {
    // This stays -1 when the process never starts, so a failed start also fails every exit-code
    // check.
    int exitCode = -1;
    std::string output;
    std::string trace;
};

// Runs the driver to the end of its script.
PhoneResult RunPhone(const std::vector<std::string>& args, const std::string& script,
                     std::chrono::milliseconds timeout = 30s) {
    // The directory holds both the driver's trace log and its captured stdout. Both are read back
    // before it goes out of scope.
    TempDir dir;
    // A T1 of 200 ms shortens retransmission waits, which the 200 OK resend check further down
    // relies on.
    std::vector<std::string> argv = {kPhone, "--log", dir.File("talk.log"), "--t1", "200"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The script always goes last, after the caller's own arguments.
    argv.push_back("--script");
    argv.push_back(script);
    PeerProcess p;
    PhoneResult r;
    if (!p.Start(argv, dir.File("out.log"))) {
        return r;
    }
    r.exitCode = p.Wait(timeout);
    r.output = p.Log();
    // The trace file holds the SIP messages, while `output` holds the driver's event lines. Tests
    // search each one for different things.
    r.trace = testsupport::ReadTextFile(dir.File("talk.log"));
    return r;
}

// ------------------------------------------------------------------ kamailio registrar

TEST(KamailioRegistrar, RegisterRefreshAndDeregisterWithDigest) {
    if (!HavePrograms({"kamailio"})) {
        GTEST_SKIP() << "kamailio not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    const int phone = testsupport::FreeUdpPort();
    // The second register is a refresh of the first. The deregistration then has to be challenged
    // and answered too.
    const auto r =
        RunPhone({"--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
                  "127.0.0.1:" + std::to_string(phone), "--user", "alice", "--password", "alicepw"},
                 "register; wait e_reg_ok 5000; register; wait e_reg_ok 5000; deregister; "
                 "wait e_unreg_ok 5000; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output << k.Log();
    EXPECT_EQ(Count(r.output, "EVENT e_reg_ok"), 2) << r.output;
    // The challenge asks for qop="auth": the answer carries it, and the trace hides the response.
    EXPECT_NE(r.trace.find("qop=\"auth\""), std::string::npos);
    EXPECT_NE(r.trace.find("qop=auth,cnonce="), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("response=\"***\""), std::string::npos);
    // The deregistration is challenged too and sent once more with credentials.
    EXPECT_EQ(Count(r.output, "EVENT e_unreg_fail code=401"), 1) << r.output;
    // One unchallenged deregistration plus one resent with credentials gives two "Expires: 0".
    EXPECT_EQ(Count(r.trace, "Expires: 0"), 2) << r.trace;
}

TEST(KamailioRegistrar, WrongPasswordEndsAfterFourAnsweredChallenges) {
    if (!HavePrograms({"kamailio"})) {
        GTEST_SKIP() << "kamailio not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    const auto r = RunPhone(
        {"--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
         "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice", "--password", "wrong"},
        // Each failure is waited for (a busy machine is slow); the pause after the fifth shows
        // that no sixth follows.
        "register; wait e_reg_fail 10000 401; wait e_reg_fail 10000 401; wait e_reg_fail 10000 401; "
        "wait e_reg_fail 10000 401; wait e_reg_fail 10000 401; sleep 1500; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Exactly five 401 failures, and no success at any point.
    EXPECT_EQ(Count(r.output, "EVENT e_reg_fail code=401"), 5) << r.output;
    EXPECT_EQ(Count(r.output, "EVENT e_reg_ok"), 0) << r.output;
}

TEST(KamailioRegistrar, UnreachableServerGives888) {
    // The port is only reserved as free, so nothing listens on it and every REGISTER goes
    // unanswered until the driver reports 888.
    const int nobody = testsupport::FreeUdpPort();
    const auto r = RunPhone({"--server", "127.0.0.1:" + std::to_string(nobody), "--listen",
                             "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice"},
                            "register; wait e_reg_fail 8000 888; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.trace, "REGISTER sip:"), 4) << "four sends, then the failure";
}

// ------------------------------------------------------------------ sipp as callee

struct SippCase {
    // The scenario file is looked up among the peer recipes. mustSee strings are searched in the
    // event output and then the trace, while mustNotSee strings are searched in the event output
    // only.
    const char* scenario;
    const char* script;
    std::vector<const char*> mustSee;
    std::vector<const char*> mustNotSee;
};

class SippUas : public ::testing::TestWithParam<SippCase> {};

TEST_P(SippUas, OutgoingCall) {
    if (!HavePrograms({"sipp"})) {
        GTEST_SKIP() << "sipp not installed";
    }
    const SippCase& c = GetParam();
    SippPeer sipp;
    ASSERT_TRUE(sipp.StartUas(PeerRecipe(std::string("sipp/") + c.scenario))) << sipp.Log();
    // The phone's server is the scenario peer itself, so every outgoing request reaches the
    // scenario.
    const auto r = RunPhone({"--server", "127.0.0.1:" + std::to_string(sipp.port()), "--listen",
                             "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice",
                             "--password", "alicepw", "--registered"},
                            c.script);
    // The peer is waited for after the phone exits, so its exit code reflects the whole scenario.
    const int sippExit = sipp.Wait(15s);
    EXPECT_EQ(r.exitCode, 0) << r.output << r.trace;
    EXPECT_EQ(sippExit, 0) << sipp.Log() << r.trace;
    for (const char* s : c.mustSee) {
        // If the string is already in the output, the ternary yields 0, which passes. Otherwise
        // the trace is searched, so a hit in either log is enough.
        EXPECT_NE(r.output.find(s) == std::string::npos ? r.trace.find(s) : 0, std::string::npos) << s << "\n"
                                                                                                  << r.output;
    }
    for (const char* s : c.mustNotSee) {
        // Only the event output is checked, because failure names could appear in traced SIP text.
        EXPECT_EQ(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    }
}

const char* kHangUpAfterConnect =
    "call 1000; wait e_call_connected 5000; sleep 200; hangup; wait e_call_end_ok 3000; quit";

// The test name suffixes come from the generator below. The redirect cases expect an INVITE to the
// Contact from the 3xx, and the looping redirect ends with a 302 failure.
INSTANTIATE_TEST_SUITE_P(
    Flows, SippUas,
    ::testing::Values(
        SippCase{"uas_answer.xml",
                 kHangUpAfterConnect,
                 {"e_call_ringing", "e_call_connected", "a=fmtp:18 annexb=no"},
                 {"e_call_fail"}},
        SippCase{"uas_remote_bye.xml",
                 "call 1000; wait e_call_connected 5000; wait e_call_remote_bye 5000; quit",
                 {},
                 {}},
        SippCase{
            "uas_busy.xml", "call 1000; wait e_call_fail 5000 486; sleep 300; quit", {"e_line_released"}, {}},
        SippCase{"uas_redirect_expires.xml",
                 "call 1000; wait e_call_fail 5000 486; sleep 300; quit",
                 {"INVITE sip:carol@127.0.0.1:5999 SIP/2.0"},
                 {}},
        SippCase{"uas_redirect_loop.xml",
                 "call 1000; wait e_call_fail 5000 302; sleep 2000; quit",
                 {"INVITE sip:carol@127.0.0.1:5999 SIP/2.0"},
                 {}},
        SippCase{"uas_noanswer.xml",
                 "call 1000; wait e_call_ringing 5000; wait e_call_fail 5000 480; sleep 300; quit",
                 {},
                 {}},
        SippCase{"uas_cancel.xml",
                 "call 1000; wait e_call_ringing 5000; hangup; wait e_call_end_ok 3000; wait e_call_fail "
                 "3000 487; "
                 "sleep 300; quit",
                 {"CANCEL sip:"},
                 {}},
        SippCase{"uas_401.xml", kHangUpAfterConnect, {"Authorization: Digest"}, {"e_call_fail"}},
        SippCase{"uas_407.xml", kHangUpAfterConnect, {"Proxy-Authorization: Digest"}, {"e_call_fail"}},
        SippCase{"uas_401_then_407.xml",
                 kHangUpAfterConnect,
                 {"\nAuthorization: Digest username=\"alice\",realm=\"server.test\"",
                  "\nProxy-Authorization: Digest username=\"alice\",realm=\"sipp.test\""},
                 {"e_call_fail"}},
        SippCase{"uas_181_then_200.xml",
                 "call 1000; wait e_call_ringing 5000; wait e_call_connected 5000; hangup; wait "
                 "e_call_end_ok 3000; quit",
                 {},
                 {"e_call_fail"}},
        SippCase{"uas_183_prack.xml",
                 "call 1000; wait e_call_early_media 5000; wait e_call_connected 5000; hangup; "
                 "wait e_call_end_ok 3000; quit",
                 {"PRACK sip:", "RAck: 1 "},
                 {"e_call_fail"}},
        SippCase{"uas_hold.xml",
                 "call 1000; wait e_call_connected 5000; hold; wait e_call_modify 3000; resume; "
                 "wait e_call_modify 3000; hangup; wait e_call_end_ok 3000; quit",
                 {"a=sendonly"},
                 {"e_call_fail"}},
        SippCase{"uas_lost_ack.xml",
                 "call 1000; wait e_call_connected 5000; sleep 800; hangup; wait e_call_end_ok 3000; quit",
                 {},
                 {"e_call_fail"}}),
    [](const auto& p) {
        std::string n = p.param.scenario;
        // The scenario's file name without its extension, e.g. "uas_answer.xml" becomes
        // "uas_answer". Test names may only hold letters, digits and underscores.
        return n.substr(0, n.find('.'));
    });

// ------------------------------------------------------------------ sipp as caller

class SippUac : public ::testing::TestWithParam<SippCase> {};

TEST_P(SippUac, IncomingCall) {
    if (!HavePrograms({"sipp"})) {
        GTEST_SKIP() << "sipp not installed";
    }
    const SippCase& c = GetParam();
    SippPeer sipp;
    // The phone's port is chosen first because both the phone and the peer's target address need
    // it.
    const int phonePort = testsupport::FreeUdpPort();
    std::vector<std::string> args = {"--server",    "127.0.0.1:" + std::to_string(sipp.port()),
                                     "--listen",    "127.0.0.1:" + std::to_string(phonePort),
                                     "--user",      "alice",
                                     "--registered"};
    // Scripts that reject a call run without auto-answer so that the script itself can refuse it.
    if (std::string(c.script).find("reject") == std::string::npos) {
        args.push_back("--auto-answer");
    }
    PhoneResult r;
    // RunPhone blocks until the driver exits, but the peer must be started while the phone runs.
    // `r` is written on the thread and read only after join.
    std::thread phone([&] { r = RunPhone(args, c.script); });
    // sipp calls as soon as it starts: our phone must be listening by then.
    const bool listening =
        testsupport::WaitForUdpPort("127.0.0.1", phonePort, testsupport::kPeerStartTimeout);
    const bool started =
        listening && sipp.StartUac(PeerRecipe(std::string("sipp/") + c.scenario),
                                   "127.0.0.1:" + std::to_string(phonePort), {"-s", "alice"});
    // -1 marks a peer that never started. All ASSERTs come after join, so no returning ASSERT
    // leaves a joinable thread, which would terminate the program on destruction.
    const int sippExit = started ? sipp.Wait(20s) : -1;
    phone.join();
    ASSERT_TRUE(listening) << r.output;
    ASSERT_TRUE(started) << sipp.Log();
    EXPECT_EQ(r.exitCode, 0) << r.output << r.trace;
    EXPECT_EQ(sippExit, 0) << sipp.Log() << r.trace;
    for (const char* s : c.mustSee) {
        EXPECT_NE(r.output.find(s) == std::string::npos ? r.trace.find(s) : 0, std::string::npos) << s;
    }
    if (std::string(c.scenario) == "uac_answered.xml") {
        // sipp waits 700 ms before its ACK: our 200 went out again meanwhile (T1 = 200 ms).
        EXPECT_GE(Count(r.trace, "SIP/2.0 200 OK\r\nFrom: sipp"), 2) << r.trace;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, SippUac,
    ::testing::Values(
        SippCase{"uac_answered.xml",
                 "wait e_call_incoming 10000; wait e_call_acked 5000; wait e_call_remote_bye 5000; quit",
                 {"e_call_connected"},
                 {}},
        SippCase{"uac_callee_bye.xml",
                 "wait e_call_acked 10000; sleep 200; hangup; wait e_call_end_ok 3000; quit",
                 {},
                 {}},
        SippCase{"uac_reinvite_offer_in_ack.xml",
                 "wait e_call_acked 10000; wait e_call_modify 5000; wait e_call_remote_bye 5000; quit",
                 {"MEDIA remote 127.0.0.1:6999"},
                 {}},
        SippCase{"uac_rejected.xml",
                 "wait e_call_incoming 10000; reject; sleep 800; quit",
                 {"SIP/2.0 486 Busy Here"},
                 {}}),
    [](const auto& p) {
        std::string n = p.param.scenario;
        // The same naming as for the callee cases.
        return n.substr(0, n.find('.'));
    });

// ------------------------------------------------------------------ baresip through kamailio

TEST(BaresipThroughKamailio, OurPhoneCallsBaresip) {
    if (!HavePrograms({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    BaresipPeer bob;
    ASSERT_TRUE(bob.Start({"bob", "bobpw", k.port(), true, 400.0, {"-t", "30"}})) << bob.Log();
    // Our call is placed only after the other phone is registered with the same server, so the
    // call has somewhere to be routed.
    ASSERT_TRUE(bob.WaitRegistered()) << bob.Log();
    const auto r =
        RunPhone({"--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
                  "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice", "--password",
                  "alicepw"},
                 "register; wait e_reg_ok 5000; call bob; wait e_call_connected 10000; sleep 1000; hold; "
                 "wait e_call_modify 3000; resume; wait e_call_modify 3000; dtmf 5; info; sleep 300; "
                 "hangup; wait e_call_end_ok 3000; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output << r.trace << bob.Log();
    EXPECT_NE(bob.Log().find("Call established"), std::string::npos) << bob.Log();
    EXPECT_NE(r.output.find("MEDIA remote 127.0.0.1:"), std::string::npos);
    // Record-routing: our BYE goes through kamailio with its route.
    const auto bye = r.trace.rfind("BYE sip:");
    ASSERT_NE(bye, std::string::npos);
    EXPECT_NE(r.trace.find("Route: <sip:127.0.0.1:" + std::to_string(k.port()), bye), std::string::npos)
        << r.trace;
}

TEST(BaresipThroughKamailio, BaresipCallsOurPhone) {
    if (!HavePrograms({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip not installed";
    }
    KamailioServer k;
    ASSERT_TRUE(k.Start()) << k.Log();
    TempDir dir;
    // The phone is started directly instead of through RunPhone, because this test must act while
    // the phone is still running.
    PeerProcess phone;
    const int phonePort = testsupport::FreeUdpPort();
    ASSERT_TRUE(
        phone.Start({kPhone, "--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
                     "127.0.0.1:" + std::to_string(phonePort), "--user", "carol", "--password", "carolpw",
                     "--auto-answer", "--t1", "200", "--log", dir.File("talk.log"), "--script",
                     "register; wait e_reg_ok 5000; wait e_call_incoming 15000; wait e_call_acked 5000; "
                     "wait e_call_remote_bye 20000; quit"},
                    dir.File("out.log")));
    // The other phone dials only after our registration shows in the output, or the server could
    // not route the call.
    ASSERT_TRUE(testsupport::WaitForFileText(dir.File("out.log"), "EVENT e_reg_ok", 10s)) << phone.Log();
    BaresipPeer alice;
    ASSERT_TRUE(alice.Start({"alice",
                             "alicepw",
                             k.port(),
                             false,
                             400.0,
                             {"-e", "/dial sip:carol@127.0.0.1:" + std::to_string(k.port())}}))
        << alice.Log();
    // Once the call is up, baresip hangs up.
    EXPECT_TRUE(testsupport::WaitForFileText(dir.File("out.log"), "EVENT e_call_acked", 20s))
        << phone.Log() << alice.Log();
    // The other phone hangs up. Our script waits for e_call_remote_bye and then quits, so a zero
    // exit below depends on that BYE arriving.
    EXPECT_TRUE(alice.Command("hangup")) << alice.Log();
    EXPECT_EQ(phone.Wait(30s), 0) << phone.Log() << testsupport::ReadTextFile(dir.File("talk.log"))
                                  << alice.Log();
    EXPECT_NE(phone.Log().find("EVENT e_call_connected"), std::string::npos);
    EXPECT_NE(alice.Log().find("Call established"), std::string::npos) << alice.Log();
}

}  // namespace
