// What the simulated operator knows: accounts with balances and phone books, the servers it
// hands out, weather, friend suggestions and the current release. Not thread-safe by itself:
// the Simulator guards it with one lock.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace opsim {

struct SimContact {
    int id = 0;
    std::string name, fname, lname, phone, email, qq, msn;
};

struct SimAccount {
    std::string id;     // account id ("accid")
    std::string phone;  // 11-digit mobile number
    std::string password;
    std::string name;  // "cname"
    int level = 1;
    std::string offer;
    long long principalCents = 0;
    long long bonusCents = 0;
    std::map<int, std::vector<SimContact>> groups;  // group id 1..6 -> contacts
    std::vector<std::string> smsLog;                // "recipients|message"
    std::vector<std::string> rechargeLog;           // what each recharge carried
    std::vector<std::string> callbackLog;           // "number|callee"
};

struct SimServers {
    std::string sip = "127.0.0.1:5060";
    std::string sipAlt = "127.0.0.1:5062";
    std::string xmpp = "127.0.0.1:5222";
    // Where a sign-up's XMPP account is made (the demo XMPP server's account desk, an http URL on
    // loopback) and the token it asks for; empty: the XMPP server is not told.
    std::string xmppAccounts;
    std::string xmppAccountsToken;
};

// Makes the XMPP account of a new sign-up at `servers.xmppAccounts`; false (logged) when that
// fails. Nothing to do, and true, when no desk is named.
bool CreateImAccount(const SimServers& servers, const std::string& account, const std::string& password);

struct SimRelease {
    std::string version = "2.0.112.1810";
    std::string packageLink = "2.0.112.1810";
    std::string description = "Quillo 2.0.112.1810";
    std::vector<std::string> files = {"quillo"};
    std::string catalogOverride;  // served verbatim instead of the generated catalog when set
    std::map<std::string, std::string> fileBodies;  // "<link>/<name>" (lower case) -> bytes
};

struct SimFriend {
    std::string nickname, account, phone;
};

class SimState {
public:
    // The demo accounts (see README): 10000001 / 13800000001 / "quillo1" and
    // 10000002 / 13800000002 / "quillo2" (low balance).
    SimState();

    SimAccount* FindAccount(const std::string& idOrPhone);
    // The account named by "id,password" or "phone,password"; null when unknown or wrong.
    SimAccount* Authenticate(const std::string& credentials);
    void PutAccount(SimAccount account);

    int NextContactId() { return nextContactId_++; }

    SimServers servers;
    SimRelease release;
    // Every advert place gets the still banner (banner 0) instead of an animated one.
    bool stillAdverts = false;
    std::vector<SimFriend> friends;
    std::vector<std::pair<std::string, std::vector<std::string>>> provinces;

    // The release catalog as served (the override, or one generated from `release`).
    std::string Catalog() const;

private:
    std::vector<SimAccount> accounts_;
    int nextContactId_ = 1000;
};

}  // namespace opsim
