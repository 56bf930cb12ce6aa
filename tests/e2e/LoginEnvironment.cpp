// Starting the end-to-end servers.
#include "tests/e2e/LoginEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

std::string Fill(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

}  // namespace

bool SipAnswers(int port, int timeoutMs) {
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
    sipPort_ = testsupport::FreeUdpPort();
    const std::string cfg = dir_.File("kamailio.cfg");
    std::string text =
        testsupport::ReadTextFile(std::string(QUILLO_SOURCE_DIR) + "/scripts/demo/kamailio.cfg.in");
    text =
        Fill(Fill(Fill(text, "@ADDR@", "127.0.0.1"), "@PORT@", std::to_string(sipPort_)), "@MAXEXP@", "12");
    testsupport::WriteTextFile(cfg, text);
    ::mkdir(dir_.File("run").c_str(), 0700);
    if (!kamailio_.Start({"kamailio", "-f", cfg, "-DD", "-E", "-Y", dir_.File("run"), "-P",
                          dir_.File("run/k.pid"), "-m", "64", "-M", "8"},
                         dir_.File("kamailio.log")) ||
        !SipAnswers(sipPort_, 10000)) {
        problem = "kamailio did not start: " + kamailio_.Log();
        return false;
    }
    stunPort_ = testsupport::FreeUdpPortPair("127.0.0.1");
    if (!coturn_.Start(
            {"turnserver", "-n", "--stun-only", "-L", "127.0.0.1", "-L", "127.0.0.2", "-p",
             std::to_string(stunPort_), "--no-cli", "--no-tls", "--no-dtls", "--log-file", "stdout",
             "--simple-log", "--pidfile", dir_.File("turn.pid"), "--db", dir_.File("turndb")},
            dir_.File("turnserver.log"))) {
        problem = "coturn did not start";
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    silentPort_ = testsupport::FreeUdpPort();
    sim_.WithState([this](opsim::SimState& state) {
        state.servers.sip = "127.0.0.1:" + std::to_string(sipPort_);
        state.servers.sipAlt = "127.0.0.1:" + std::to_string(sipPort_);
        opsim::SimAccount refused;
        refused.id = "10003";
        refused.phone = "13800000003";
        refused.password = "quillo3";
        refused.name = "refused";
        refused.principalCents = 10000;
        state.PutAccount(refused);
    });
    return true;
}
