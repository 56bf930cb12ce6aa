// Telling the demo's XMPP server about a sign-up, so that the new user's IM login works at once.
#include <httplib.h>

#include <cstdio>

#include "tools/opsim/SimState.h"

namespace opsim {

bool CreateImAccount(const SimServers& servers, const std::string& account, const std::string& password) {
    if (servers.xmppAccounts.empty()) {
        return true;
    }
    // "http://127.0.0.1:PORT/path": loopback only, like everything the simulator talks to.
    const std::string scheme = "http://";
    const std::string& url = servers.xmppAccounts;
    const std::size_t slash = url.find('/', scheme.size());
    if (url.rfind(scheme, 0) != 0 || slash == std::string::npos ||
        url.compare(scheme.size(), 4, "127.") != 0) {
        std::fprintf(stderr, "opsim: not a loopback http address for XMPP accounts: %s\n", url.c_str());
        return false;
    }
    httplib::Client client(url.substr(0, slash));
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);
    httplib::Headers headers{{"Authorization", "Bearer " + servers.xmppAccountsToken}};
    const httplib::Params form{{"user", account}, {"password", password}};
    const auto answer = client.Post(url.substr(slash), headers, form);
    if (!answer || answer->status / 100 != 2) {
        std::fprintf(
            stderr, "opsim: the XMPP account of %s was not made (%s)\n", account.c_str(),
            answer ? std::to_string(answer->status).c_str() : httplib::to_string(answer.error()).c_str());
        return false;
    }
    return true;
}

}  // namespace opsim
