// Preparing and running prosody for a test.
#include "tests/im/ProsodyServer.h"

#include <sys/stat.h>

#include <chrono>

#include "tests/support/SipPeers.h"

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: replacing "a" with "aa" in "a" gives "aa" and stops.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// True only when the program starts and Wait reports 0 within 30 seconds; a start failure skips
// the wait.
bool RunToEnd(const std::vector<std::string>& argv, const std::string& log) {
    testsupport::PeerProcess p;
    return p.Start(argv, log) && p.Wait(std::chrono::seconds(30)) == 0;
}

}  // namespace

// The steps run in a fixed order: certificates, fixture, ports, config, then account registration
// through prosodyctl (which reads the config), then the server itself.
bool ProsodyServer::Start(const std::map<std::string, std::string>& accounts,
                          const std::string& searchFixture) {
    if (!testsupport::HaveProgram("prosody") || !testsupport::HaveProgram("openssl")) {
        error_ = "prosody or openssl is not installed";
        return false;
    }
    const std::string work = dir_.path();
    ::mkdir((work + "/certs").c_str(), 0700);
    ::mkdir((work + "/data").c_str(), 0700);
    // A test CA, and the server's certificate signed by it for the numeric host.
    const std::string certs = work + "/certs/";
    const std::string log = work + "/openssl.log";
    // The extension file gives the server certificate an IP subjectAltName for kHost, so a client
    // connecting by number can match it.
    testsupport::WriteTextFile(certs + "server.ext", std::string("subjectAltName=IP:") + kHost + "\n");
    // Three steps: a self-signed CA, a key and signing request for the server, then the request
    // signed by the CA. A failure skips the later steps, and all three share one log, which is
    // copied into the error.
    if (!RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=Quillo test CA", "-keyout", certs + "ca.key", "-out", certs + "ca.crt"},
                  log) ||
        !RunToEnd({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", std::string("/CN=") + kHost,
                   "-keyout", certs + "server.key", "-out", certs + "server.csr"},
                  log) ||
        !RunToEnd({"openssl", "x509", "-req", "-in", certs + "server.csr", "-CA", certs + "ca.crt", "-CAkey",
                   certs + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", certs + "server.ext",
                   "-out", certs + "server.crt"},
                  log)) {
        error_ = "openssl failed: " + testsupport::ReadTextFile(log);
        return false;
    }
    // Written before the config, which points @FIXTURE@ at this file.
    if (!testsupport::WriteTextFile(work + "/search.tsv", searchFixture)) {
        error_ = "cannot write the search fixture";
        return false;
    }
    // prosody listens on TCP only (c2s, and http for the desk).
    port_ = testsupport::FreePort(testsupport::kTcpPort, {kHost});
    // A second port is taken only when EnableAccountDesk was called with a token.
    deskPort_ = deskToken_.empty() ? 0 : testsupport::FreePort(testsupport::kTcpPort, {kHost});
    if (!WriteConfig()) {
        return false;
    }
    for (const auto& [user, password] : accounts) {
        if (!RunToEnd(
                {"prosodyctl", "--config", work + "/prosody.cfg.lua", "register", user, kHost, password},
                work + "/prosodyctl.log")) {
            error_ = "prosodyctl register failed: " + testsupport::ReadTextFile(work + "/prosodyctl.log");
            return false;
        }
    }
    // prosody runs on without a port it could not open: it is started again on others.
    for (int attempt = 0; attempt < testsupport::kStartAttempts; ++attempt) {
        if (Run()) {
            return true;
        }
        if (!testsupport::SaysAddressInUse(Log())) {
            return false;
        }
        Stop();
        port_ = testsupport::FreePort(testsupport::kTcpPort, {kHost});
        deskPort_ = deskToken_.empty() ? 0 : testsupport::FreePort(testsupport::kTcpPort, {kHost});
        if (!WriteConfig()) {
            return false;
        }
    }
    return false;
}

// Fills the project's template afresh on each call, so new ports take effect on the next Run.
bool ProsodyServer::WriteConfig() {
    const std::string work = dir_.path();
    std::string config =
        testsupport::ReadTextFile(std::string(QUILLO_SOURCE_DIR) + "/tests/peers/prosody/prosody.cfg.lua.in");
    if (config.empty()) {
        error_ = "config template missing";
        return false;
    }
    config = ReplaceAll(config, "@WORK@", work);
    config = ReplaceAll(config, "@HOST@", kHost);
    config = ReplaceAll(config, "@PORT@", std::to_string(port_));
    config = ReplaceAll(config, "@PLUGINS@", std::string(QUILLO_SOURCE_DIR) + "/tests/peers/prosody/modules");
    config = ReplaceAll(config, "@FIXTURE@", work + "/search.tsv");
    // With the desk, the template's empty http_ports line becomes the port, interface and token
    // lines, and the accounts module is added beside the search module.
    if (deskPort_) {
        config = ReplaceAll(config, "http_ports = { }",
                            "http_ports = { " + std::to_string(deskPort_) + " }\nhttp_interfaces = { \"" +
                                kHost + "\" }\nquillo_accounts_token = \"" + deskToken_ + "\"");
        config = ReplaceAll(config, "\"quillo_search\";", "\"quillo_search\"; \"quillo_accounts\";");
    }
    // A port of zero or less means no free port was found.
    if (port_ <= 0 || (!deskToken_.empty() && deskPort_ <= 0) ||
        !testsupport::WriteTextFile(work + "/prosody.cfg.lua", config)) {
        error_ = "cannot write the config";
        return false;
    }
    return true;
}

bool ProsodyServer::Run() {
    // Each call replaces the previous process object.
    process_ = std::make_unique<testsupport::PeerProcess>();
    if (!process_->Start({"prosody", "-F", "--config", dir_.path() + "/prosody.cfg.lua"},
                         dir_.path() + "/prosody.log")) {
        error_ = "prosody did not start";
        return false;
    }
    // Something else on the port would accept connections too: what counts is prosody saying it
    // opened its ports, which it does only for those it could open.
    const auto opened = [this](const char* service, int port) {
        return Log().find(std::string("Activated service '") + service + "' on [" + kHost +
                          "]:" + std::to_string(port)) != std::string::npos;
    };
    // Waits for either an address-in-use message or every expected service activated; address in
    // use still counts as a failure so Start can retry, and the TCP checks confirm the ports
    // accept connections.
    if (!testsupport::WaitWhileRunning(
            *process_,
            [&] {
                return testsupport::SaysAddressInUse(Log()) ||
                       (opened("c2s", port_) && (!deskPort_ || opened("http", deskPort_)));
            },
            std::chrono::seconds(30)) ||
        testsupport::SaysAddressInUse(Log()) ||
        !testsupport::WaitForTcpPort(kHost, port_, std::chrono::seconds(30)) ||
        (deskPort_ && !testsupport::WaitForTcpPort(kHost, deskPort_, std::chrono::seconds(30)))) {
        error_ = "prosody is not listening: " + process_->Log();
        return false;
    }
    return true;
}

// Empty when no desk port was assigned.
std::string ProsodyServer::AccountDeskUrl() const {
    return deskPort_
               ? "http://" + std::string(kHost) + ":" + std::to_string(deskPort_) + "/quillo_accounts/account"
               : std::string();
}

// port_, deskPort_ and the written config are reused, so clients keep the same address.
bool ProsodyServer::Restart() {
    Stop();
    return Run();
}

void ProsodyServer::Stop() {
    if (process_) {
        process_->Stop();
        // Dropping the process makes Log() return an empty string until the next Run.
        process_.reset();
    }
}
