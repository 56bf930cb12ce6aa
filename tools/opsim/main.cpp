// opsim: the simulated operator's web back end, for the demo and for tests run as a process.
//
//   opsim --listen 127.0.0.1:18080 [--listen 127.0.0.2:18080] [--control 127.0.0.1:18090]
//         [--sip HOST:PORT] [--sip-alt HOST:PORT] [--xmpp HOST:PORT]
//         [--xmpp-accounts http://127.0.0.x:PORT/PATH] [--release-version X.Y.Z.W | --release-dir DIR]
//         [--adverts animated|still]
//
// The first listener is the primary back end; the others answer the same (a backup to switch
// to). The control listener answers only the control paths and stays up whatever the fault
// switches do to the others. Every address must be on loopback. --release-dir serves a folder written by
// `quillo-release make`: its signed catalog and files, and announces its version. Runs until
// SIGINT or SIGTERM. --xmpp-accounts names the XMPP server's account desk, where each sign-up's
// account is made (with the token in OPSIM_XMPP_ACCOUNTS_TOKEN). --adverts still gives every advert
// place a banner that does not move (for measuring a program that has nothing to redraw).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/opsim/ReleaseFolder.h"
#include "tools/opsim/Simulator.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: opsim --listen 127.0.0.x:PORT [--listen ...] [--control 127.0.0.x:PORT]\n"
                 "             [--sip HOST:PORT] [--sip-alt HOST:PORT] [--xmpp HOST:PORT]\n"
                 "             [--xmpp-accounts http://127.0.0.x:PORT/PATH]\n"
                 "             [--release-version VERSION | --release-dir DIR] [--adverts animated|still]\n");
}

bool SplitHostPort(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == nullptr || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    host = text.substr(0, colon);
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> listens;
    std::string control;
    opsim::SimServers servers;
    std::string releaseVersion;
    std::string releaseDir;
    bool stillAdverts = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--listen") {
            listens.push_back(value);
        } else if (arg == "--control") {
            control = value;
        } else if (arg == "--sip") {
            servers.sip = value;
        } else if (arg == "--sip-alt") {
            servers.sipAlt = value;
        } else if (arg == "--xmpp") {
            servers.xmpp = value;
        } else if (arg == "--xmpp-accounts") {
            // The token comes from the environment, not the command line that every user can read.
            servers.xmppAccounts = value;
            if (const char* token = std::getenv("OPSIM_XMPP_ACCOUNTS_TOKEN")) {
                servers.xmppAccountsToken = token;
            }
        } else if (arg == "--release-version") {
            releaseVersion = value;
        } else if (arg == "--release-dir") {
            releaseDir = value;
        } else if (arg == "--adverts" && (value == "animated" || value == "still")) {
            stillAdverts = value == "still";
        } else {
            Usage();
            return 2;
        }
    }
    if (listens.empty() || (!releaseVersion.empty() && !releaseDir.empty())) {
        Usage();
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the listener threads inherit the mask

    opsim::Simulator simulator;
    std::string releaseError;
    std::string releaseWarning;
    simulator.WithState([&](opsim::SimState& state) {
        state.servers = servers;
        state.stillAdverts = stillAdverts;
        if (!releaseVersion.empty()) {
            state.release.version = releaseVersion;
            state.release.packageLink = releaseVersion;
        }
        if (!releaseDir.empty()) {
            releaseError = opsim::LoadReleaseFolder(releaseDir, state.release, releaseWarning);
        }
    });
    if (!releaseError.empty()) {
        std::fprintf(stderr, "opsim: %s\n", releaseError.c_str());
        return 1;
    }
    if (!releaseWarning.empty()) {
        std::fprintf(stderr, "opsim: warning: %s\n", releaseWarning.c_str());
    }
    for (const std::string& listen : listens) {
        std::string host;
        int port = 0;
        if (!SplitHostPort(listen, host, port) || !simulator.Listen(host, port)) {
            std::fprintf(stderr, "opsim: cannot listen on %s (loopback addresses only)\n", listen.c_str());
            return 1;
        }
    }
    if (!control.empty()) {
        std::string host;
        int port = 0;
        if (!SplitHostPort(control, host, port) || !simulator.ListenControl(host, port)) {
            std::fprintf(stderr, "opsim: cannot listen on %s (loopback addresses only)\n", control.c_str());
            return 1;
        }
    }
    for (std::size_t i = 0; i < listens.size(); ++i) {
        std::printf("opsim: listening on %s\n", simulator.ListenerAddress(i).c_str());
    }
    if (!control.empty()) {
        std::printf("opsim: control paths on %s\n", simulator.ControlAddress().c_str());
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    simulator.Stop();
    return 0;
}
