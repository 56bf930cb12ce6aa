// A real prosody for the IM tests: loopback only, its own folder, port and certificate, the
// project's config and search module, a few accounts. Stopped (and its folder removed) on
// destruction; Restart keeps the port and the accounts.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tests/support/PeerProcess.h"

class ProsodyServer {
public:
    static constexpr const char* kHost = "127.0.0.1";

    // `accounts` maps user to password; `searchFixture` is the directory's records (TSV).
    bool Start(const std::map<std::string, std::string>& accounts, const std::string& searchFixture);
    // Before Start: the account desk (as the demo runs it), answering on an HTTP port of its own
    // to requests that carry `token`.
    void EnableAccountDesk(const std::string& token) { deskToken_ = token; }
    // "http://127.0.0.1:PORT/quillo_accounts/account"; empty without the desk.
    std::string AccountDeskUrl() const;
    bool Restart();
    void Stop();

    int port() const { return port_; }
    // The test CA that signed the server's certificate: the file a client must trust.
    std::string certificate() const { return dir_.File("certs/ca.crt"); }
    std::string Log() const { return process_ ? process_->Log() : std::string(); }
    std::string error() const { return error_; }

private:
    bool WriteConfig();
    bool Run();

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    int port_ = 0;
    int deskPort_ = 0;
    std::string deskToken_;
    std::string error_;
};
