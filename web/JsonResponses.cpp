// The replies of the JSON protocol.
#include "web/JsonResponses.h"

#include "web/ContactsJson.h"
#include "web/JsonRead.h"

namespace WEB_INTERFACE {

// ok starts false and is set from the body's "ret" at construction, so a reply is judged before,
// and apart from, Parse, which reads the body again.
IJsonResponse::IJsonResponse(std::string b, HttpReqType t) : HttpRsp(t, std::move(b), false) {
    ok = CheckReturnCode();
}

// True only when the body parses and "ret" reads as 0. A missing "ret" also reads as 0, so {}
// counts as success. Both {"ret":"0"} and an array root throw before hasReturnCode is set, and so
// give false. {"ret":0,"msg":5} throws at msg, but the code has already been read, so it still
// gives true.
bool IJsonResponse::CheckReturnCode() {
    hasReturnCode = false;
    returnCode = 0;
    Json::Value root;
    if (!ParseJson(body, root)) {
        return false;
    }
    try {
        returnCode = ReadInt(root, "ret");
        hasReturnCode = true;
        message = ReadText(root, "msg");
    } catch (const std::exception&) {
        return hasReturnCode && returnCode == 0;
    }
    return returnCode == 0;
}

// Parses the body a second time and lets the subclass read it. Parse itself only ever sets ok to
// false, on an unreadable body or a type error; a subclass may set it otherwise.
void IJsonResponse::Parse() {
    Json::Value root;
    if (!ParseJson(body, root)) {
        ok = false;
        return;
    }
    try {
        ParseValue(root);
    } catch (const std::exception&) {
        // Records filled before the throw stay in the subclass's members, so a failed reply may
        // hold a partial list.
        ok = false;
        errorText = FailureText();
    }
}

IJsonDownloadContactsResponse::IJsonDownloadContactsResponse(std::string b, int sub)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_CONTACTS) {
    // Here subType comes from the caller; the other replies fix it themselves.
    subType = sub;
}

void IJsonDownloadContactsResponse::ParseValue(const Json::Value& root) {
    ok = true;  // a readable body is success, whatever "ret" says
    ReadContactGroups(root, groups);
}

IJsonQueryProvinceResponse::IJsonQueryProvinceResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_WEATHER) {
    subType = 1;
}

void IJsonQueryProvinceResponse::ParseValue(const Json::Value& root) {
    // A null element reads as an empty name and still adds an entry, while any other element that
    // is not an object throws.
    for (const Json::Value& p : ReadArray(root, "pro")) {
        provinces.push_back(ReadText(p, "name"));
    }
}

IJsonQueryCitiesResponse::IJsonQueryCitiesResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_WEATHER) {
    subType = 2;
}

void IJsonQueryCitiesResponse::ParseValue(const Json::Value& root) {
    for (const Json::Value& c : ReadArray(root, "city")) {
        cities.push_back(ReadText(c, "name"));
    }
}

IJsonWeatherBriefingResponse::IJsonWeatherBriefingResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_WEATHER) {
    subType = 3;
}

void IJsonWeatherBriefingResponse::ParseValue(const Json::Value& root) {
    // A city without "wea" gets no days. For a day, a missing "succ" reads as false and missing
    // temperatures read as 0.
    for (const Json::Value& w : ReadArray(root, "weas")) {
        CityWeatherRecord city;
        city.cn = ReadText(w, "cn");
        city.def = ReadInt(w, "def");
        for (const Json::Value& d : ReadArray(w, "wea")) {
            DayWeatherRecord day;
            day.date = ReadText(d, "date");
            day.succ = ReadBool(d, "succ");
            day.lt = ReadInt(d, "lt");
            day.ht = ReadInt(d, "ht");
            day.wc = ReadInt(d, "wc");
            city.wea.push_back(std::move(day));
        }
        weather.push_back(std::move(city));
    }
}

IJsonLoginResponse::IJsonLoginResponse(std::string b) : IJsonResponse(std::move(b), HTTP_REQ_JSON_LOGIN) {
    subType = 2;
}

void IJsonLoginResponse::ParseValue(const Json::Value& root) {
    // A missing "accinfo" reads as null, so phone, accid and cname come out empty and level and
    // usetype 0, without failing.
    const Json::Value& info = ReadObject(root, "accinfo");
    phone = ReadText(info, "phone");
    accid = ReadText(info, "accid");
    level = ReadInt(info, "level");
    usetype = ReadInt(info, "usetype");
    cname = ReadText(info, "cname");
    // Each addition adds its master first and then its slaves, which take the master's type; one
    // addition with two slaves gives three records.
    for (const Json::Value& a : ReadArray(root, "addition")) {
        const Json::Value& s = ReadObject(a, "servers");
        ServerRecord master;
        master.host = ReadText(s, "md");
        master.port = ReadInt(s, "mp");
        master.type = ReadInt(s, "type");
        master.master = 1;
        servers.push_back(master);
        for (const Json::Value& slave : ReadArray(s, "slaves")) {
            ServerRecord r;
            r.host = ReadText(slave, "sd");
            r.port = ReadInt(slave, "sp");
            r.type = master.type;
            r.master = 0;
            servers.push_back(std::move(r));
        }
    }
    useroffer = ReadText(root, "useroffer");
}

IJsonChannelInfoResponse::IJsonChannelInfoResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_CHANNEL_INFO) {
    subType = 14;
}

void IJsonChannelInfoResponse::ParseValue(const Json::Value& root) {
    for (const Json::Value& c : ReadArray(root, "channals")) {
        ChannelRecord channel;
        channel.channalname = ReadText(c, "channalname");
        channel.seq = ReadInt(c, "seq");
        channel.type = ReadInt(c, "type");
        // The URL is read only for type 0; channels of other types keep channalurl at the record's
        // default.
        if (channel.type == 0) {
            channel.channalurl = ReadText(c, "channalurl");
        }
        channels.push_back(std::move(channel));
    }
}

IJsonAdverDetailResponse::IJsonAdverDetailResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_ADVER_DETAIL) {
    subType = 15;
}

void IJsonAdverDetailResponse::ParseValue(const Json::Value& root) {
    for (const Json::Value& a : ReadArray(root, "adspaces")) {
        AdSpaceRecord space;
        space.adspaceid = ReadText(a, "adspaceid");
        space.adspaceformat = ReadText(a, "adspaceformat");
        for (const Json::Value& r : ReadArray(a, "adresources")) {
            AdResourceRecord res;
            res.resourceid = ReadText(r, "resourceid");
            res.resource = ReadText(r, "resource");
            res.contenturl = ReadText(r, "contenturl");
            res.statmode = ReadInt(r, "statmode");
            space.resources.push_back(std::move(res));
        }
        // A missing "playcontrol" reads as null, so mode, intervaltime and playdelay come out as
        // 0.
        const Json::Value& play = ReadObject(a, "playcontrol");
        space.mode = ReadInt(play, "mode");
        space.intervaltime = ReadInt(play, "intervaltime");
        space.playdelay = ReadInt(play, "playdelay");
        adspaces.push_back(std::move(space));
    }
}

IJsonGetFriendResponse::IJsonGetFriendResponse(std::string b)
    : IJsonResponse(std::move(b), HTTP_REQ_JSON_GET_FRIEND) {
    subType = 16;
}

void IJsonGetFriendResponse::ParseValue(const Json::Value& root) {
    // Each element of "contacts" becomes one FriendRecord, in order; a missing list adds nothing.
    for (const Json::Value& c : ReadArray(root, "contacts")) {
        FriendRecord f;
        f.nickname = ReadText(c, "nickname");
        f.account = ReadText(c, "account");
        f.phone = ReadText(c, "phone");
        friends.push_back(std::move(f));
    }
}

}  // namespace WEB_INTERFACE
