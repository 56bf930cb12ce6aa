// The engine side of the network diagnosis's steps.
#include "core/DiagnoseSteps.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "app/Log.h"
#include "stun/LocalSetup.h"
#include "web/HTTP.h"
#include "web/JsonResponses.h"
#include "web/WebConfig.h"
#include "web/WebServerInterface.h"

namespace diagnose {

namespace {

// No site answering within this long counts as unreachable.
constexpr std::chrono::milliseconds kSiteDeadline{8000};

// Of the type 1 servers, the master becomes the primary SIP address (a later master overwrites an
// earlier one) and only the first non-master becomes the alternate. A type 3 master gives the IM
// host and port. A reply that cannot be parsed leaves both SIP addresses empty, yet the password
// is still recorded.
void ReadLoginReply(const std::string& body, const std::string& password, WebLoginOutcome& out) {
    WEB_INTERFACE::IJsonLoginResponse reply(body);
    reply.Parse();
    if (reply.ok) {
        for (const ServerRecord& server : reply.servers) {
            const std::string address = server.host + ":" + std::to_string(server.port);
            if (server.type == 1 && server.master) {
                out.primarySip = address;
            } else if (server.type == 1 && out.alternateSip.empty()) {
                out.alternateSip = address;
            } else if (server.type == 3 && server.master) {
                out.reply.xmppHost = server.host;
                out.reply.xmppPort = server.port;
            }
        }
        // Only a parsed reply changes the web client's level and credentials, and the credentials
        // switch to the account and phone the reply names.
        WebServerInterface& web = WebServerInterface::GetInstance();
        web.SetUserLevel(reply.level);
        web.SetCredentials(reply.accid, reply.phone, password);
        out.reply.userOffer = reply.useroffer;
        out.reply.accountId = reply.accid;
        out.reply.phone = reply.phone;
    } else {
        LogError("DiagnoseWorker::ApplyLoginResponse()", "The login reply could not be read.");
    }
    // With no non-master SIP server listed, the STUN step's second try goes to the primary again.
    if (out.alternateSip.empty()) {
        out.alternateSip = out.primarySip;
    }
    out.reply.password = password;
}

}  // namespace

// Empty items, as between two adjacent commas, are skipped silently, and rejected items are
// logged. With no usable item, or the variable unset or empty, the configured primary and backup
// hosts are used, in that order.
std::vector<std::string> ConnectivitySites() {
    std::vector<std::string> sites;
    if (const char* text = std::getenv("QUILLO_DIAGNOSE_SITES"); text && *text) {
        std::istringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (auto host = WebConfig::NormaliseHost(item)) {
                sites.push_back(*host);
            } else if (!item.empty()) {
                LogError("ConnectivitySites()", "Not a host[:port], ignored: " + item);
            }
        }
        if (!sites.empty()) {
            return sites;
        }
    }
    const WebConfig config = WebConfig::FromEnvironment();
    return {config.primary, config.backup};
}

bool CheckInternetConnection(const std::string& site, const std::atomic<bool>* stop) {
    std::string url = site;
    if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos) {
        url = "http://" + url;
    }
    if (url.find('/', url.find("//") + 2) == std::string::npos) {
        url += "/";
    }
    Utility::HTTP http(Utility::Url(std::wstring(url.begin(), url.end())), true);
    http.SetDeadline(kSiteDeadline);
    http.SetAbortFlag(stop);
    std::string answer;
    // Any HTTP status counts as an answer, a 404 included.
    return http.Get(answer) == 0 && http.StatusCode() > 0;
}

WebLoginOutcome DiagnoseWebLogin(const WebLoginInput& in, const std::atomic<bool>& stop) {
    WebLoginOutcome out;
    WebServerInterface& web = WebServerInterface::GetInstance();
    // The stop flag is checked before each exchange and again after it, so a stop during the
    // blocking login returns ok false even when the exchange succeeded.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stop.load()) {
            return out;
        }
        web.SetCredentials(in.accountText, in.phoneText, in.passwordText);
        std::string body;
        const bool ok = web.JsonLogin(in.phoneMode ? 2 : 1, body);
        const int state = web.GetLoginResult();
        if (stop.load()) {
            return out;
        }
        if (ok) {
            ReadLoginReply(body, in.passwordText, out);
            out.ok = true;
            return out;
        }
        if (state == WebServerInterface::e_login_rejected) {
            break;  // the back end refused these credentials: no second try
        }
        // Any failure but a rejection moves the web client to its other server for the second
        // attempt.
        web.SwapServers();
    }
    return out;
}

bool DiagnoseStun(PreferenceSetting& settings, const std::string& primarySip, const std::string& alternateSip,
                  LoginRunState& run, const std::atomic<bool>& stop) {
    // A pass recorded earlier in the run skips both tests, but the settings still get the primary
    // address and the result is true.
    bool passed = run.stunPassed.load();
    settings.SetSipServerAddress(primarySip);
    for (const std::string* server : {&primarySip, &alternateSip}) {
        if (passed || stop.load()) {
            break;
        }
        settings.SetSipServerAddress(*server);
        LocalSetup& setup = GetLocalSetup();
        setup.SetSettings(LocalSetupSettingsOf(settings));
        passed = setup.InitialSipStun();
        const LocalSetupSettings drawn = setup.Settings();
        settings.LocalSipPort = drawn.LocalSipPort;
        settings.StunMapped = drawn.StunMapped;
    }
    // A stop requested after a pass still returns true but records nothing for the run.
    if (passed && !stop.load()) {
        run.stunPassed.store(true);
    }
    return passed;
}

}  // namespace diagnose
