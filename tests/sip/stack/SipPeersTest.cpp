// The stack against real peers on loopback: kamailio as registrar and proxy (digest, record-
// routing), sipp scenarios as callee and caller, and baresip as the other phone. The sipphone
// driver plays our side; every server is started and stopped here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PeerProcess;
using testsupport::TempDir;

const std::string kPhone = std::string(QUILLO_BINARY_DIR) + "/tools/sipphone/sipphone";
const std::string kPeers = std::string(QUILLO_SOURCE_DIR) + "/tests/peers";

std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + value.size())) {
            text.replace(p, key.size(), value);
        }
    }
    return text;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

bool WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (testsupport::ReadTextFile(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// True once something answers a SIP OPTIONS on 127.0.0.1:port.
bool SipAnswers(int port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(0x7f000001);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000001);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const std::string lp = std::to_string(ntohs(local.sin_port));
    const std::string ping =
        "OPTIONS sip:127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + lp +
        ";branch=z9hG4bKping\r\nFrom: <sip:probe@127.0.0.1>;tag=p\r\nTo: <sip:127.0.0.1>\r\n"
        "Call-ID: probe@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    bool ok = false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ok && std::chrono::steady_clock::now() < until) {
        ::sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[2048];
            ok = ::recv(fd, buf, sizeof buf, 0) > 0;
        }
    }
    ::close(fd);
    return ok;
}

// kamailio on a free loopback port with the project's registrar config.
class Kamailio {
public:
    bool Start() {
        port_ = testsupport::FreeUdpPort();
        const std::string cfg = dir_.File("kamailio.cfg");
        testsupport::WriteTextFile(cfg, Fill(testsupport::ReadTextFile(kPeers + "/kamailio/kamailio.cfg.in"),
                                             {{"@ADDR@", "127.0.0.1"}, {"@PORT@", std::to_string(port_)}}));
        ::mkdir(dir_.File("run").c_str(), 0700);
        if (!proc_.Start({"kamailio", "-f", cfg, "-DD", "-E", "-Y", dir_.File("run"), "-P",
                          dir_.File("run/k.pid"), "-m", "64", "-M", "8"},
                         dir_.File("kamailio.log"))) {
            return false;
        }
        return SipAnswers(port_, 10s);
    }
    int port() const { return port_; }
    std::string Log() const { return proc_.Log(); }

private:
    TempDir dir_;
    PeerProcess proc_;
    int port_ = 0;
};

struct PhoneResult {
    int exitCode = -1;
    std::string output;
    std::string trace;
};

// Runs the driver to the end of its script.
PhoneResult RunPhone(const std::vector<std::string>& args, const std::string& script,
                     std::chrono::milliseconds timeout = 30s) {
    TempDir dir;
    std::vector<std::string> argv = {kPhone, "--log", dir.File("talk.log"), "--t1", "200"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--script");
    argv.push_back(script);
    PeerProcess p;
    PhoneResult r;
    if (!p.Start(argv, dir.File("out.log"))) {
        return r;
    }
    r.exitCode = p.Wait(timeout);
    r.output = p.Log();
    r.trace = testsupport::ReadTextFile(dir.File("talk.log"));
    return r;
}

bool HavePeers(std::initializer_list<const char*> programs) {
    for (const char* p : programs) {
        if (!testsupport::HaveProgram(p)) {
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------ kamailio registrar

TEST(KamailioRegistrar, RegisterRefreshAndDeregisterWithDigest) {
    if (!HavePeers({"kamailio"})) {
        GTEST_SKIP() << "kamailio not installed";
    }
    Kamailio k;
    ASSERT_TRUE(k.Start()) << k.Log();
    const int phone = testsupport::FreeUdpPort();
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
    EXPECT_EQ(Count(r.trace, "Expires: 0"), 2) << r.trace;
}

TEST(KamailioRegistrar, WrongPasswordEndsAfterFourAnsweredChallenges) {
    if (!HavePeers({"kamailio"})) {
        GTEST_SKIP() << "kamailio not installed";
    }
    Kamailio k;
    ASSERT_TRUE(k.Start()) << k.Log();
    const auto r = RunPhone(
        {"--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
         "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice", "--password", "wrong"},
        "register; sleep 3000; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "EVENT e_reg_fail code=401"), 5) << r.output;
    EXPECT_EQ(Count(r.output, "EVENT e_reg_ok"), 0) << r.output;
}

TEST(KamailioRegistrar, UnreachableServerGives888) {
    const int nobody = testsupport::FreeUdpPort();
    const auto r = RunPhone({"--server", "127.0.0.1:" + std::to_string(nobody), "--listen",
                             "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice"},
                            "register; wait e_reg_fail 8000 888; quit");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.trace, "REGISTER sip:"), 4) << "four sends, then the failure";
}

// ------------------------------------------------------------------ sipp as callee

struct SippCase {
    const char* scenario;
    const char* script;
    std::vector<const char*> mustSee;
    std::vector<const char*> mustNotSee;
};

class SippUas : public ::testing::TestWithParam<SippCase> {};

TEST_P(SippUas, OutgoingCall) {
    if (!HavePeers({"sipp"})) {
        GTEST_SKIP() << "sipp not installed";
    }
    const SippCase& c = GetParam();
    TempDir dir;
    const int sippPort = testsupport::FreeUdpPort();
    PeerProcess sipp;
    ASSERT_TRUE(sipp.Start(
        {"sipp", "-sf", kPeers + "/sipp/" + c.scenario, "-i", "127.0.0.1", "-p", std::to_string(sippPort),
         "-m", "1", "-nostdin", "-timeout", "20", "-trace_err", "-error_file", dir.File("sipp.err")},
        dir.File("sipp.log"), {}, dir.path()));
    std::this_thread::sleep_for(300ms);
    const auto r = RunPhone({"--server", "127.0.0.1:" + std::to_string(sippPort), "--listen",
                             "127.0.0.1:" + std::to_string(testsupport::FreeUdpPort()), "--user", "alice",
                             "--password", "alicepw", "--registered"},
                            c.script);
    const int sippExit = sipp.Wait(15s);
    EXPECT_EQ(r.exitCode, 0) << r.output << r.trace;
    EXPECT_EQ(sippExit, 0) << sipp.Log() << testsupport::ReadTextFile(dir.File("sipp.err")) << r.trace;
    for (const char* s : c.mustSee) {
        EXPECT_NE(r.output.find(s) == std::string::npos ? r.trace.find(s) : 0, std::string::npos) << s << "\n"
                                                                                                  << r.output;
    }
    for (const char* s : c.mustNotSee) {
        EXPECT_EQ(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    }
}

const char* kHangUpAfterConnect =
    "call 1000; wait e_call_connected 5000; sleep 200; hangup; wait e_call_end_ok 3000; quit";

INSTANTIATE_TEST_SUITE_P(
    Flows, SippUas,
    ::testing::Values(
        SippCase{
            "uas_answer.xml", kHangUpAfterConnect, {"e_call_ringing", "e_call_connected"}, {"e_call_fail"}},
        SippCase{"uas_remote_bye.xml",
                 "call 1000; wait e_call_connected 5000; wait e_call_remote_bye 5000; quit",
                 {},
                 {}},
        SippCase{
            "uas_busy.xml", "call 1000; wait e_call_fail 5000 486; sleep 300; quit", {"e_line_released"}, {}},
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
        return n.substr(0, n.find('.'));
    });

// ------------------------------------------------------------------ sipp as caller

class SippUac : public ::testing::TestWithParam<SippCase> {};

TEST_P(SippUac, IncomingCall) {
    if (!HavePeers({"sipp"})) {
        GTEST_SKIP() << "sipp not installed";
    }
    const SippCase& c = GetParam();
    TempDir dir;
    const int sippPort = testsupport::FreeUdpPort();
    const int phonePort = testsupport::FreeUdpPort();
    std::vector<std::string> args = {"--server",    "127.0.0.1:" + std::to_string(sippPort),
                                     "--listen",    "127.0.0.1:" + std::to_string(phonePort),
                                     "--user",      "alice",
                                     "--registered"};
    if (std::string(c.script).find("reject") == std::string::npos) {
        args.push_back("--auto-answer");
    }
    PhoneResult r;
    std::thread phone([&] { r = RunPhone(args, c.script); });
    std::this_thread::sleep_for(500ms);
    PeerProcess sipp;
    ASSERT_TRUE(
        sipp.Start({"sipp", "127.0.0.1:" + std::to_string(phonePort), "-sf", kPeers + "/sipp/" + c.scenario,
                    "-s", "alice", "-i", "127.0.0.1", "-p", std::to_string(sippPort), "-m", "1", "-nostdin",
                    "-timeout", "20", "-trace_err", "-error_file", dir.File("sipp.err")},
                   dir.File("sipp.log"), {}, dir.path()));
    const int sippExit = sipp.Wait(20s);
    phone.join();
    EXPECT_EQ(r.exitCode, 0) << r.output << r.trace;
    EXPECT_EQ(sippExit, 0) << sipp.Log() << testsupport::ReadTextFile(dir.File("sipp.err")) << r.trace;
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
        SippCase{
            "uac_rejected.xml", "wait e_call_incoming 10000; reject; sleep 800; quit", {"SIP/2.0 486"}, {}}),
    [](const auto& p) {
        std::string n = p.param.scenario;
        return n.substr(0, n.find('.'));
    });

// ------------------------------------------------------------------ baresip through kamailio

void WriteToneWav(const std::string& path, double hz) {
    const int rate = 8000, seconds = 20, n = rate * seconds;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + n * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(n * 2);
    for (int i = 0; i < n; ++i) {
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate))));
    }
}

class Baresip {
public:
    bool Start(const std::string& user, const std::string& password, int registrarPort, bool autoAnswer,
               const std::vector<std::string>& extraArgs = {}) {
        const int sip = testsupport::FreeUdpPortPair();
        const int rtp = testsupport::FreeUdpPortPair();
        WriteToneWav(dir_.File("tone.wav"), 400);
        testsupport::WriteTextFile(dir_.File("config"),
                                   Fill(testsupport::ReadTextFile(kPeers + "/baresip/config.in"),
                                        {{"@SIP@", "127.0.0.1:" + std::to_string(sip)},
                                         {"@RTP_LO@", std::to_string(rtp)},
                                         {"@RTP_HI@", std::to_string(rtp + 1)},
                                         {"@WAV@", dir_.File("tone.wav")},
                                         {"@NAME@", user}}));
        testsupport::WriteTextFile(dir_.File("accounts"),
                                   Fill(testsupport::ReadTextFile(kPeers + "/baresip/accounts.in"),
                                        {{"@USER@", user},
                                         {"@REGISTRAR@", "127.0.0.1:" + std::to_string(registrarPort)},
                                         {"@PASSWORD@", password},
                                         {"@ANSWERMODE@", autoAnswer ? "auto" : "manual"}}));
        std::vector<std::string> argv = {"baresip", "-f", dir_.path()};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        // baresip wants a stdin; PeerProcess gives it /dev/null.
        return proc_.Start(argv, dir_.File("baresip.log"));
    }
    bool WaitRegistered() { return WaitForText(proc_.logFile(), "200 OK", 10s); }
    PeerProcess& proc() { return proc_; }
    std::string Log() const { return proc_.Log(); }

private:
    TempDir dir_;
    PeerProcess proc_;
};

TEST(BaresipThroughKamailio, OurPhoneCallsBaresip) {
    if (!HavePeers({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip not installed";
    }
    Kamailio k;
    ASSERT_TRUE(k.Start()) << k.Log();
    Baresip bob;
    ASSERT_TRUE(bob.Start("bob", "bobpw", k.port(), true, {"-t", "30"}));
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
    if (!HavePeers({"kamailio", "baresip"})) {
        GTEST_SKIP() << "kamailio or baresip not installed";
    }
    Kamailio k;
    ASSERT_TRUE(k.Start()) << k.Log();
    TempDir dir;
    PeerProcess phone;
    const int phonePort = testsupport::FreeUdpPort();
    ASSERT_TRUE(
        phone.Start({kPhone, "--server", "127.0.0.1:" + std::to_string(k.port()), "--listen",
                     "127.0.0.1:" + std::to_string(phonePort), "--user", "carol", "--password", "carolpw",
                     "--auto-answer", "--t1", "200", "--log", dir.File("talk.log"), "--script",
                     "register; wait e_reg_ok 5000; wait e_call_incoming 15000; wait e_call_acked 5000; "
                     "wait e_call_remote_bye 20000; quit"},
                    dir.File("out.log")));
    ASSERT_TRUE(WaitForText(dir.File("out.log"), "EVENT e_reg_ok", 10s)) << phone.Log();
    Baresip alice;
    ASSERT_TRUE(alice.Start("alice", "alicepw", k.port(), false,
                            {"-e", "/dial sip:carol@127.0.0.1:" + std::to_string(k.port()), "-t", "6"}));
    EXPECT_EQ(phone.Wait(30s), 0) << phone.Log() << testsupport::ReadTextFile(dir.File("talk.log"))
                                  << alice.Log();
    EXPECT_NE(phone.Log().find("EVENT e_call_connected"), std::string::npos);
    EXPECT_NE(alice.Log().find("Call established"), std::string::npos) << alice.Log();
}

}  // namespace
