// The engine side of the network diagnosis's steps (its worker thread): whether the sites that
// show the network works answer, the web login with its backup attempt, and STUN through the SIP
// servers. The diagnosis's worker and dialog call these and never an engine.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/PreferenceSetting.h"
#include "core/LoginWorker.h"

namespace diagnose {

// The connectivity sites: QUILLO_DIAGNOSE_SITES (host[:port] items separated by commas) when
// set and usable, else the operator's own web hosts (primary and backup).
std::vector<std::string> ConnectivitySites();

// True when http://site/ answers (any HTTP status) before the stop flag is set.
bool CheckInternetConnection(const std::string& site, const std::atomic<bool>* stop);

struct WebLoginInput {
    bool phoneMode = false;
    std::string accountText;
    std::string phoneText;
    std::string passwordText;
};

struct WebLoginOutcome {
    bool ok = false;
    // What the reply gave (when it could be read): account, credentials, IM server, SIP servers.
    LoginReplyCopy reply;
    std::string primarySip;
    std::string alternateSip;  // the primary when the reply named no other
};

// The synchronous web login, at most two attempts: a refusal of the credentials ends it at once,
// any other failure tries again on the backup. Success gives the web client the reply's level and
// credentials.
WebLoginOutcome DiagnoseWebLogin(const WebLoginInput& input, const std::atomic<bool>& stop);

// The SIP-port STUN test against the primary server, then the alternate one, unless an earlier
// test of the run passed. The settings get the server address, the drawn port and the STUN state.
bool DiagnoseStun(PreferenceSetting& settings, const std::string& primarySip, const std::string& alternateSip,
                  LoginRunState& run, const std::atomic<bool>& stop);

}  // namespace diagnose
