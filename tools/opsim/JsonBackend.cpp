// The JSON protocol of the simulated back end: POST /portal/pc.do with {"bt","cmd","par",...}.
#include <json/json.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

#include "tools/opsim/Backends.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

namespace {

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

BackendReply JsonReply(const std::string& op, const Json::Value& value) {
    BackendReply r;
    r.op = op;
    r.contentType = "application/json; charset=utf-8";
    r.body = Write(value);
    return r;
}

// Error replies share the {"ret","msg"} shape; successful replies carry ret 0 and no msg.
Json::Value Error(int ret, const std::string& message) {
    Json::Value v(Json::objectValue);
    v["ret"] = ret;
    v["msg"] = message;
    return v;
}

// A missing key, a non-string value or a parent that is not an object all give "", so callers need
// no type checks.
std::string Text(const Json::Value& object, const char* key) {
    const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

// Bools, text and missing keys give `fallback`. For example, Int(par, "cpag", 1) reads 1 when cpag
// is absent.
int Int(const Json::Value& object, const char* key, int fallback = 0) {
    const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return v.isInt() && !v.isBool() ? v.asInt() : fallback;
}

Json::Value ContactJson(const SimContact& c) {
    Json::Value v(Json::objectValue);
    v["id"] = c.id;
    v["name"] = c.name;
    v["fname"] = c.fname;
    v["lname"] = c.lname;
    v["phone"] = c.phone;
    v["email"] = c.email;
    v["qq"] = c.qq;
    v["msn"] = c.msn;
    return v;
}

SimContact ContactFrom(const Json::Value& v) {
    SimContact c;
    c.id = Int(v, "id");
    c.name = Text(v, "name");
    c.fname = Text(v, "fname");
    c.lname = Text(v, "lname");
    c.phone = Text(v, "phone");
    c.email = Text(v, "email");
    c.qq = Text(v, "qq");
    c.msn = Text(v, "msn");
    return c;
}

// A grpid that is missing or lies outside 1..6 lands in group 6: 0 and 9 both give 6.
int GroupOf(const Json::Value& group) {
    const int id = Int(group, "grpid");
    return id >= 1 && id <= 6 ? id : 6;
}

// This yields the grps array or null. Iterating a null Value visits nothing, so a request without
// grps does no work.
const Json::Value& Groups(const Json::Value& par) {
    const Json::Value& g = par.isObject() ? par["grps"] : Json::Value::nullSingleton();
    return g.isArray() ? g : Json::Value::nullSingleton();
}

// The reply holds the account's info plus two server entries. The first is SIP (type 1), with the
// alternate SIP server as its only slave when one is configured. The second is XMPP (type 3), with
// no slaves.
Json::Value Login(SimState& state, SimAccount& a) {
    Json::Value v(Json::objectValue);
    v["ret"] = 0;
    Json::Value info(Json::objectValue);
    info["accid"] = a.id;
    info["phone"] = a.phone;
    info["cname"] = a.name;
    info["level"] = a.level;
    info["usetype"] = 0;
    v["accinfo"] = info;
    auto hostPort = [](const std::string& text, std::string& host, int& port) {
        const std::size_t colon = text.rfind(':');
        host = text.substr(0, colon);
        port = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
    };
    Json::Value addition(Json::arrayValue);
    Json::Value sip(Json::objectValue);
    std::string host;
    int port = 0;
    hostPort(state.servers.sip, host, port);
    sip["md"] = host;
    sip["mp"] = port;
    sip["type"] = 1;
    Json::Value slaves(Json::arrayValue);
    if (!state.servers.sipAlt.empty()) {
        Json::Value slave(Json::objectValue);
        // The SIP values are already stored in `sip`, so reusing `host` and `port` changes nothing
        // already written.
        hostPort(state.servers.sipAlt, host, port);
        slave["sd"] = host;
        slave["sp"] = port;
        slaves.append(slave);
    }
    sip["slaves"] = slaves;
    Json::Value xmpp(Json::objectValue);
    hostPort(state.servers.xmpp, host, port);
    xmpp["md"] = host;
    xmpp["mp"] = port;
    xmpp["type"] = 3;
    xmpp["slaves"] = Json::Value(Json::arrayValue);
    Json::Value s1(Json::objectValue);
    s1["servers"] = sip;
    Json::Value s3(Json::objectValue);
    s3["servers"] = xmpp;
    addition.append(s1);
    addition.append(s3);
    v["addition"] = addition;
    v["useroffer"] = a.offer;
    return v;
}

// The weather is invented but repeatable. The city's string hash fixes its codes and temperatures
// within a process. The dates are today and the next two days, in local time.
Json::Value Weather(const std::vector<std::string>& cities) {
    Json::Value v(Json::objectValue);
    v["ret"] = 0;
    Json::Value weas(Json::arrayValue);
    const std::time_t now = std::time(nullptr);
    for (const std::string& city : cities) {
        const std::size_t h = std::hash<std::string>{}(city);
        Json::Value w(Json::objectValue);
        w["cn"] = city;
        w["def"] = 0;
        Json::Value days(Json::arrayValue);
        for (int d = 0; d < 3; ++d) {
            const std::time_t t = now + d * 86400;
            std::tm tm{};
            localtime_r(&t, &tm);
            char date[16];
            std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
            Json::Value day(Json::objectValue);
            day["date"] = date;
            day["succ"] = true;
            // The code runs from 1 to 32 and shifts by 7 (mod 32) each day.
            day["wc"] = static_cast<int>((h + static_cast<std::size_t>(d) * 7) % 32) + 1;
            // The low is -2..17 plus the day index, and the high is 6 to 10 above it. For example,
            // if (h >> 8) % 20 is 5, day 1 has a low of 4.
            const int low = static_cast<int>((h >> 8) % 20) - 2 + d;
            day["lt"] = low;
            day["ht"] = low + 6 + static_cast<int>((h >> 16) % 5);
            days.append(day);
        }
        w["wea"] = days;
        weas.append(w);
    }
    v["weas"] = weas;
    return v;
}

}  // namespace

BackendReply HandleJson(SimState& state, const std::string& body, const std::string& self) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // An unparsable body, or one that is not a JSON object, is answered with ret 98 inside a
    // normal 200 reply.
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) || !root.isObject()) {
        return JsonReply("json:malformed", Error(98, "bad request"));
    }
    // A missing bt or cmd reads as -1, so op becomes e.g. "json:-1:-1". Such requests end with ret
    // 2 (no credentials) or ret 99.
    const int bt = Int(root, "bt", -1);
    const int cmd = Int(root, "cmd", -1);
    const std::string op = "json:" + std::to_string(bt) + ":" + std::to_string(cmd);
    const Json::Value& par = root["par"];
    // Bad hex in acc leaves `account` null rather than failing the request; the two pre-login
    // operations below then still work.
    const std::optional<std::string> credentials = HexDecode(Text(par, "acc"));
    SimAccount* account = credentials ? state.Authenticate(*credentials) : nullptr;
    // The channel and advert URLs point back at the listener that received the request.
    const std::string base = "http://" + self;

    // Sent before login: no credentials.
    if (bt == 20 && cmd == 1) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value list(Json::arrayValue);
        Json::Value community(Json::objectValue);
        community["channalname"] = "社区";
        community["seq"] = 4;
        community["type"] = 0;
        community["channalurl"] = base + "/community.html";
        list.append(community);
        Json::Value tools(Json::objectValue);
        tools["channalname"] = "工具";
        tools["seq"] = 3;
        tools["type"] = 1;
        list.append(tools);
        v["channals"] = list;
        return JsonReply(op, v);
    }
    // This operation is also answered without credentials.
    if (bt == 19 && cmd == 1) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value spaces(Json::arrayValue);
        const Json::Value& ids = par.isObject() ? par["adspaces"] : Json::Value::nullSingleton();
        // Each string id in adspaces gets one GIF resource. Non-string ids are skipped, and a
        // missing list gives an empty adspaces array.
        for (const Json::Value& id : ids) {
            if (!id.isString()) {
                continue;
            }
            Json::Value space(Json::objectValue);
            space["adspaceid"] = id.asString();
            space["adspaceformat"] = "gif";
            Json::Value res(Json::objectValue);
            res["resourceid"] = "1";
            // With stillAdverts, every space shows banner 0. Otherwise the id's hash picks banner
            // 1, 2 or 3, the same for that id within one process.
            const size_t banner = state.stillAdverts ? 0 : std::hash<std::string>{}(id.asString()) % 3 + 1;
            res["resource"] = base + "/ad/ad" + std::to_string(banner) + ".gif";
            res["contenturl"] = base + "/gg218a/";
            res["statmode"] = 0;
            space["adresources"] = Json::Value(Json::arrayValue);
            space["adresources"].append(res);
            Json::Value play(Json::objectValue);
            play["mode"] = 0;
            play["intervaltime"] = 0;
            play["playdelay"] = 0;
            space["playcontrol"] = play;
            spaces.append(space);
        }
        v["adspaces"] = spaces;
        return JsonReply(op, v);
    }
    // Every operation from here on needs valid credentials; a missing or wrong acc gets ret 2.
    if (account == nullptr) {
        return JsonReply(op, Error(2, "账号或密码错误"));
    }
    if (bt == 1 && cmd == 2) {
        return JsonReply(op, Login(state, *account));
    }
    if (bt == 16 && cmd == 2) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value grps(Json::arrayValue);
        for (const auto& [id, contacts] : account->groups) {
            Json::Value g(Json::objectValue);
            g["grpid"] = id;
            Json::Value cons(Json::arrayValue);
            for (const SimContact& c : contacts) {
                cons.append(ContactJson(c));
            }
            g["cons"] = cons;
            grps.append(g);
        }
        v["grps"] = grps;
        return JsonReply(op, v);
    }
    if (bt == 16 && cmd == 3) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value grps(Json::arrayValue);
        for (const Json::Value& group : Groups(par)) {
            const int gid = GroupOf(group);
            Json::Value g(Json::objectValue);
            g["grpid"] = gid;
            Json::Value cons(Json::arrayValue);
            const Json::Value& list = group.isObject() ? group["cons"] : Json::Value::nullSingleton();
            for (const Json::Value& con : list) {
                SimContact c = ContactFrom(con);
                // Any id sent with the contact is replaced by a fresh one. The reply echoes the
                // stored contacts, so the client learns the ids.
                c.id = state.NextContactId();
                account->groups[gid].push_back(c);
                cons.append(ContactJson(c));
            }
            g["cons"] = cons;
            grps.append(g);
        }
        v["grps"] = grps;
        return JsonReply(op, v);
    }
    // cmd 4 moves or updates a contact, and cmd 5 deletes it. Each contact is found by id across
    // all groups and erased. For cmd 4 the contact as sent is appended, so its fields replace the
    // stored ones. Contacts that are not found are ignored, and the reply is ret 0 either way.
    if (bt == 16 && (cmd == 4 || cmd == 5)) {
        for (const Json::Value& group : Groups(par)) {
            const Json::Value& list = group.isObject() ? group["cons"] : Json::Value::nullSingleton();
            for (const Json::Value& con : list) {
                const SimContact changed = ContactFrom(con);
                if (changed.id <= 0) {
                    continue;  // a contact without an id cannot be addressed
                }
                for (auto& [gid, contacts] : account->groups) {
                    for (auto it = contacts.begin(); it != contacts.end(); ++it) {
                        if (it->id != changed.id) {
                            continue;
                        }
                        // Erasing invalidates `it`, so the goto leaves both loops at once; only
                        // the first contact with that id is touched.
                        contacts.erase(it);
                        if (cmd == 4) {
                            // grpid 3 moves the contact to group 3, grpid 9 to group 6, and a
                            // missing grpid leaves it in its old group. The map insert that may
                            // happen here is followed at once by the goto, so neither loop touches
                            // the changed containers again.
                            const int target = Int(group, "grpid") > 0 ? GroupOf(group) : gid;
                            account->groups[target].push_back(changed);
                        }
                        goto next_contact;
                    }
                }
            next_contact:;
            }
        }
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        return JsonReply(op, v);
    }
    if (bt == 17 && cmd == 1) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value list(Json::arrayValue);
        for (const auto& [province, cities] : state.provinces) {
            Json::Value p(Json::objectValue);
            p["name"] = province;
            list.append(p);
        }
        v["pro"] = list;
        return JsonReply(op, v);
    }
    // The province is matched by exact name; an unknown name gives an empty city list.
    if (bt == 17 && cmd == 2) {
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value list(Json::arrayValue);
        const std::string wanted = Text(par, "pr");
        for (const auto& [province, cities] : state.provinces) {
            if (province == wanted) {
                for (const std::string& city : cities) {
                    Json::Value c(Json::objectValue);
                    c["name"] = city;
                    list.append(c);
                }
            }
        }
        v["city"] = list;
        return JsonReply(op, v);
    }
    // Empty and non-string city names are dropped before the weather is made.
    if (bt == 17 && cmd == 3) {
        std::vector<std::string> cities;
        const Json::Value& cs = par.isObject() ? par["cs"] : Json::Value::nullSingleton();
        for (const Json::Value& c : cs) {
            if (c.isString() && !c.asString().empty()) {
                cities.push_back(c.asString());
            }
        }
        return JsonReply(op, Weather(cities));
    }
    if (bt == 21 && cmd == 1) {
        // Rows default to 20 and the page to 1; pages count from 1.
        const int page = Int(par, "cpag", 1);
        const int rows = Int(par, "rnum", 20);
        Json::Value v(Json::objectValue);
        v["ret"] = 0;
        Json::Value list(Json::arrayValue);
        if (page >= 1 && rows >= 1) {
            // Page 2 with 20 rows covers friends[20..39]. A page past the end, or a page or row
            // count below 1, gives an empty list.
            const std::size_t from = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(rows);
            for (std::size_t i = from; i < state.friends.size() && i < from + static_cast<std::size_t>(rows);
                 ++i) {
                Json::Value f(Json::objectValue);
                f["nickname"] = state.friends[i].nickname;
                f["account"] = state.friends[i].account;
                f["phone"] = state.friends[i].phone;
                list.append(f);
            }
        }
        v["contacts"] = list;
        return JsonReply(op, v);
    }
    // Any other authenticated bt/cmd pair gets ret 99, while op still records the pair.
    return JsonReply(op, Error(99, "unknown operation"));
}

}  // namespace opsim
