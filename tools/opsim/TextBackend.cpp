// The text protocol of the simulated back end: POST /gprs/mc.asp with the URL as the body.
#include <cctype>

#include "tools/opsim/Backends.h"
#include "tools/opsim/RechargeChannels.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

namespace {

// Most successful replies start with kOk. kSep separates reply fields, and kWrong answers a failed
// credential check.
constexpr const char* kOk = "=-=-=-=-=-0";
constexpr const char* kSep = "~^~^";
const std::string kWrong = "=-=-=-=-=-1~^~^账号或密码错误";

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Join(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // There is no separator before the first field: {"a","b"} gives "a~^~^b".
        out += (i ? kSep : "") + fields[i];
    }
    return out;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The amounts a recharge may carry.
bool ValidAmount(const std::string& amount) {
    // Amounts are whole units; a matching amount is later multiplied by 100 into cents, so "50"
    // adds 5000.
    return amount == "30" || amount == "50" || amount == "100" || amount == "200" || amount == "300" ||
           amount == "500";
}

std::string LoginReply(const SimState& state, const SimAccount& a, const std::string& self) {
    // Unused positions carry "x" because the client drops empty fields. The seventh field packs
    // this listener's own address with both SIP servers, and the last field is the account id.
    return Join({kOk, "登录成功", "x", "x", "x", "x",
                 self + "," + state.servers.sip + "," + state.servers.sipAlt, "x", "x",
                 std::to_string(a.level), "x", a.offer.empty() ? "x" : a.offer, "x", "x", "x", a.id});
}

// A value as a reply field: the client drops empty fields and splits at '~' and '^'.
std::string Field(const std::string& value) {
    // An empty version, or one like "1~2", becomes "x", so the client still sees the same number
    // of fields.
    return value.empty() || value.find_first_of("~^") != std::string::npos ? "x" : value;
}

BackendReply Reply(const std::string& op, const std::string& body) {
    BackendReply r;
    r.op = op;
    r.body = body;
    return r;
}

}  // namespace

BackendReply HandleText(SimState& state, const Fields& fields, const std::string& self) {
    const std::string t = FindKey(fields, "t").value_or("");
    const std::string c = FindKey(fields, "c").value_or("");
    const bool loginKeys = FindKey(fields, "z").has_value() && FindKey(fields, "b").has_value();
    // Every operation needs p to hex-decode; a p that does not decode is answered as "malformed"
    // before any operation is chosen.
    const std::optional<std::string> p = HexDecode(FindKey(fields, "p").value_or(""));
    if (!p) {
        return Reply("malformed", "=-=-=-=-=-1~^~^参数错误");
    }
    // This test must come before the balance test. With both z and b present, t=1,c=7 is a login;
    // without them the same pair asks for the balance. c=15 names the login by phone.
    if (t == "1" && (c == "7" || c == "15") && loginKeys) {
        const std::string op = c == "7" ? "login" : "loginByPhone";
        const SimAccount* a = state.Authenticate(*p);
        return Reply(op, a ? LoginReply(state, *a, self) : kWrong);
    }
    if (t == "1" && c == "7") {
        const SimAccount* a = state.Authenticate(*p);
        if (!a) {
            return Reply("balance", kWrong);
        }
        return Reply("balance", Join({kOk, "本金余额：" + FormatCents(a->principalCents) + "，赠送金额：" +
                                               FormatCents(a->bonusCents) + "，总余额：" +
                                               FormatCents(a->principalCents + a->bonusCents)}));
    }
    if (c == "3" && t == "1") {
        if (!state.Authenticate(*p)) {
            return Reply("cardinfo", kWrong);
        }
        std::vector<std::string> reply = {kOk, "获取成功", "0"};
        for (std::string& f : RechargeChannelFields()) {
            reply.push_back(std::move(f));
        }
        return Reply("cardinfo", Join(reply));
    }
    if (t == "15") {
        SimAccount* a = state.Authenticate(*p);
        if (!a) {
            return Reply("sms", "=-=-=-=-=-账号或密码错误^~~^");
        }
        const std::optional<std::string> recipients = PercentDecode(FindKey(fields, "c1").value_or(""));
        const std::optional<std::string> message = UnescapeText(FindKey(fields, "c2").value_or(""));
        // A recipient list or message that fails to decode, or an empty message, is refused before
        // any number is checked.
        if (!recipients || !message || message->empty()) {
            return Reply("sms", "=-=-=-=-=-短信内容有误^~~^");
        }
        std::size_t count = 0;
        // Empty entries are skipped, so "123,,456" counts two recipients. A single non-digit entry
        // refuses the whole send before anything is charged.
        for (const std::string& r : Split(*recipients, ',')) {
            if (r.empty()) {
                continue;
            }
            if (!AllDigits(r)) {
                return Reply("sms", "=-=-=-=-=-号码有误^~~^");
            }
            ++count;
        }
        if (count == 0) {
            return Reply("sms", "=-=-=-=-=-号码有误^~~^");
        }
        // Each recipient costs ten cents, paid from principal only, never from the bonus. Two
        // recipients cost 20, and a principal of 19 is refused.
        const long long cost = 10 * static_cast<long long>(count);
        if (a->principalCents < cost) {
            return Reply("sms", "=-=-=-=-=-余额不足，发送失败^~~^");
        }
        a->principalCents -= cost;
        a->smsLog.push_back(*recipients + "|" + *message);
        return Reply("sms", kOk);
    }
    if (t == "0" && c == "0") {
        // Only the first two comma parts are checked as credentials, and parts three and four are
        // logged. For example, "A,B,C,D" checks "A,B" and logs "C|D".
        const std::vector<std::string> parts = Split(*p, ',');
        if (parts.size() < 4) {
            return Reply("callback", "=-=-=-=-=-1~^~^参数错误");
        }
        SimAccount* a = state.Authenticate(parts[0] + "," + parts[1]);
        if (!a) {
            return Reply("callback", kWrong);
        }
        a->callbackLog.push_back(parts[2] + "|" + parts[3]);
        return Reply("callback", kOk);
    }
    if (t == "88") {
        // The client reads only the download base and the catalog name; the release's version and
        // package link ride in front of them for anyone watching the exchange.
        return Reply("version", Join({kOk, Field(state.release.version), Field(state.release.packageLink),
                                      "x", "http://" + self + "/REL", "releaseCatalog.xml"}));
    }
    if (t == "1" && c == "4") {
        // "account,cardNumber*amount,cardPassword": the card's password is checked by the card
        // issuer, not here; the number and the amount must look right.
        const std::size_t first = p->find(',');
        // For "123,456*50,pw", first is 3 and second is 10, giving middle "456*50", number "456"
        // and amount "50". Without a star the whole middle is the number and the amount is empty,
        // which fails.
        const std::size_t second = first == std::string::npos ? first : p->find(',', first + 1);
        if (second == std::string::npos) {
            return Reply("rechargeCard", "=-=-=-=-=-1~^~^参数错误");
        }
        SimAccount* a = state.FindAccount(p->substr(0, first));
        const std::string middle = p->substr(first + 1, second - first - 1);
        const std::size_t star = middle.find('*');
        const std::string number = middle.substr(0, star);
        const std::string amount = star == std::string::npos ? "" : middle.substr(star + 1);
        const std::string kind = FindKey(fields, "z").value_or("");
        // z names the card kind, which must be 0, 1 or 2 and is written into the recharge log.
        if (!a || !AllDigits(number) || !ValidAmount(amount) || (kind != "0" && kind != "1" && kind != "2")) {
            return Reply("rechargeCard", "=-=-=-=-=-1~^~^充值失败");
        }
        // stoll cannot fail here, because ValidAmount let through only the listed digit strings.
        a->principalCents += std::stoll(amount) * 100;
        a->rechargeLog.push_back("card" + kind + ":" + number + "*" + amount);
        return Reply("rechargeCard", kOk);
    }
    if (t == "1" && c == "5") {
        SimAccount* a = state.Authenticate(*p);
        // z must hold exactly four comma parts: a channel tag and three "name*value" pairs with
        // percent-decoded values. For example, "2,a*x,b*y,c*50" adds 5000 cents and logs
        // "channel2:x*50".
        const std::vector<std::string> parts = Split(FindKey(fields, "z").value_or(""), ',');
        if (!a || parts.size() != 4) {
            return Reply("rechargeChannel", "=-=-=-=-=-1~^~^充值失败");
        }
        std::vector<std::string> values;
        for (std::size_t i = 1; i < 4; ++i) {
            const std::size_t star = parts[i].find('*');
            const std::optional<std::string> v =
                star == std::string::npos ? std::nullopt : PercentDecode(parts[i].substr(star + 1));
            if (!v) {
                return Reply("rechargeChannel", "=-=-=-=-=-1~^~^充值失败");
            }
            values.push_back(*v);
        }
        // The first two values must be non-empty and the third must be one of the allowed amounts.
        if (values[0].empty() || values[1].empty() || !ValidAmount(values[2])) {
            return Reply("rechargeChannel", "=-=-=-=-=-1~^~^充值失败");
        }
        a->principalCents += std::stoll(values[2]) * 100;
        a->rechargeLog.push_back("channel" + parts[0] + ":" + values[0] + "*" + values[2]);
        return Reply("rechargeChannel", kOk);
    }
    // Any other t and c pair is answered as unknown, including t=1 with an unlisted c.
    return Reply("unknown", "=-=-=-=-=-1~^~^未知操作");
}

}  // namespace opsim
