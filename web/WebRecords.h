// The plain records that web requests carry and web replies are read into. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

// One phone-book contact; id 0 means the back end does not know it yet.
struct ContactRecord {
    int id = 0;
    std::string name;
    std::string fname;
    std::string lname;
    std::string phone;
    std::string email;
    std::string qq;
    std::string msn;
};

// One phone-book group with its contacts; grpid 0 means no group.
struct ContactGroupRecord {
    int grpid = 0;
    std::string grpname;
    std::vector<ContactRecord> cons;
};

// One input field of a recharge channel; item 0 is the card number, item 1 the card password.
struct RechargeChannelItem {
    int id = 0;
    int aux1 = 0;
    std::string text;
    int aux2 = 0;
    int minLength = 0;
    int maxLength = 0;
};

struct RechargeChannelRecord {
    int id = 0;
    std::string name;
    std::vector<RechargeChannelItem> items;
};

// A server named by the login reply: type 1 SIP, 3 XMPP; master 1, slave 0.
struct ServerRecord {
    std::string host;
    int port = 0;
    int type = 0;
    int master = 0;
};

struct DayWeatherRecord {
    std::string date;
    bool succ = false;
    int wc = 0;  // weather code
    int lt = 0;  // low, degrees Celsius
    int ht = 0;  // high
};

struct CityWeatherRecord {
    std::string cn;
    int def = 0;
    std::vector<DayWeatherRecord> wea;
};

struct ChannelRecord {
    std::string channalname;
    int seq = 0;
    int type = 0;
    std::string channalurl;
};

struct AdResourceRecord {
    std::string resourceid;
    std::string resource;  // picture address
    std::string contenturl;
    int statmode = 0;
};

struct AdSpaceRecord {
    std::string adspaceid;
    std::string adspaceformat;
    std::vector<AdResourceRecord> resources;
    int mode = 0;
    int intervaltime = 0;
    int playdelay = 0;
};

struct FriendRecord {
    std::string nickname;
    std::string account;
    std::string phone;
    std::string extra;  // not filled by the friend-list reply
};
