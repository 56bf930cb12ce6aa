// The service web site's pages that the program shows inside its own windows: the sign-up form
// (which creates an account), the community page (which shows what it was asked), the tools page
// and the web-channel pages.
#include <cctype>

#include "tools/opsim/Backends.h"
#include "tools/opsim/SimCodec.h"

namespace opsim {

namespace {

BackendReply Page(const std::string& op, const std::string& title, const std::string& body) {
    BackendReply r;
    r.op = op;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
             "</title><style>body{font-family:sans-serif;margin:8px;font-size:14px}"
             "h1{font-size:18px;margin:4px 0}label{display:inline-block;width:6em}"
             "input{margin:2px}</style></head><body><h1>" +
             title + "</h1>" + body + "</body></html>\n";
    return r;
}

// A form field of an application/x-www-form-urlencoded body ('+' is a blank).
std::string FormField(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view key) {
    // A missing key and a value that fails percent-decoding both give an empty string, so callers
    // cannot tell them apart.
    const std::optional<std::string> raw = FindKey(fields, key);
    if (!raw) {
        return {};
    }
    // Pluses become blanks before percent-decoding, so "a+b%2B" becomes "a b+": an encoded plus
    // survives as a literal '+'.
    std::string spaced = *raw;
    for (char& c : spaced) {
        if (c == '+') {
            c = ' ';
        }
    }
    return PercentDecode(spaced).value_or(std::string());
}

// Exactly eleven ASCII digits with '1' first; anything else fails, an empty string included.
bool IsMobileNumber(const std::string& text) {
    if (text.size() != 11 || text[0] != '1') {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Six to sixteen ASCII letters or digits; a blank or any punctuation fails. The upper bound
// matches the form's maxlength of 16.
bool IsUsablePassword(const std::string& text) {
    if (text.size() < 6 || text.size() > 16) {
        return false;
    }
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The code goes back in the hidden "f" field, so a failed attempt posts it again. A given problem
// is escaped and shown after a "result=fail" marker. The input names are the ones SignUp reads.
std::string SignUpForm(const std::string& code, const std::string& problem) {
    std::string body;
    if (!problem.empty()) {
        body += "<p>result=fail</p><p style=\"color:#c00\">" + EscapeMarkup(problem) + "</p>";
    }
    body +=
        "<form method=\"post\" action=\"/talkReg.jsp\">"
        "<input type=\"hidden\" name=\"f\" value=\"" +
        EscapeMarkup(code) +
        "\">"
        "<div><label>手机号码</label><input name=\"phone\" id=\"phone\" maxlength=\"11\"></div>"
        "<div><label>密码</label><input name=\"password\" id=\"password\" type=\"password\" "
        "maxlength=\"16\"></div>"
        "<div><label>确认密码</label><input name=\"password2\" id=\"password2\" type=\"password\" "
        "maxlength=\"16\"></div>"
        "<div><label>昵称</label><input name=\"nickname\" id=\"nickname\" maxlength=\"20\"></div>"
        "<div><input type=\"submit\" id=\"submit\" value=\"免费注册\"></div></form>";
    return body;
}

std::string NextAccountId(SimState& state) {
    // Counts up from 10000004 and returns the first number FindAccount does not recognise. With
    // 10000004 and 10000005 taken, it returns "10000006", so accounts a test put in are never
    // reused.
    for (int id = 10000004;; ++id) {
        if (state.FindAccount(std::to_string(id)) == nullptr) {
            return std::to_string(id);
        }
    }
}

BackendReply SignUp(SimState& state, const std::string& body) {
    // Putting "?" in front lets the query splitter read the whole posted body as a query.
    const auto fields = SplitQuery("?" + body);
    const std::string code = FormField(fields, "f");
    const std::string phone = FormField(fields, "phone");
    const std::string password = FormField(fields, "password");
    // The checks run in order and only the first failure is reported: a bad phone number hides a
    // bad password.
    std::string problem;
    if (!IsMobileNumber(phone)) {
        problem = "请输入11位手机号码。";
    } else if (state.FindAccount(phone) != nullptr) {
        problem = "该手机号码已注册。";
    } else if (!IsUsablePassword(password)) {
        problem = "密码为6到16位字母或数字。";
    } else if (password != FormField(fields, "password2")) {
        problem = "两次输入的密码不一致。";
    }
    if (!problem.empty()) {
        // On failure nothing is stored and the form comes back carrying the same code.
        return Page("page:register-failed", "新用户注册", SignUpForm(code, problem));
    }
    SimAccount account;
    account.id = NextAccountId(state);
    account.phone = phone;
    account.password = password;
    const std::string nickname = FormField(fields, "nickname");
    account.name = nickname.empty() ? phone : nickname;
    account.level = 1;
    account.principalCents = 500;  // the welcome credit
    // The id is copied out before the account is moved into the state.
    const std::string id = account.id;
    state.PutAccount(std::move(account));
    // The new user logs in at once: the XMPP server must know the account by then.
    CreateImAccount(state.servers, id, password);
    // The client reads the account from the text after the second "value=" up to the next blank:
    // the numbers stand in the text, where the browser's serialisation leaves them as they are.
    return Page("page:register", "注册成功",
                "<p>result=success</p><p>账号 value=" + id + " 手机 value=" + phone +
                    " </p><p>请用手机号码和刚才设置的密码登录，本窗口将自动关闭。</p>");
}

// "accounts=<account>,<city>,<weather>", each in the "%u" form; what could not be read is shown
// as it came.
BackendReply Community(const std::string& target) {
    std::string accounts;
    // When "accounts" appears more than once, the last one wins.
    for (const auto& [key, value] : SplitQuery(target)) {
        if (key == "accounts") {
            accounts = value;
        }
    }
    const std::vector<std::string> parts = Split(accounts, ',');
    const char* const captions[] = {"账号", "城市", "天气"};
    std::string body = "<table id=\"asked\">";
    // There are always three rows: missing parts show empty and parts past the third are ignored.
    // For example, "a,b" gives the rows "a", "b" and "".
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string raw = i < parts.size() ? parts[i] : std::string();
        // A part UnescapeText cannot read is shown as it came; either way it is escaped for
        // markup.
        const std::string text = UnescapeText(raw).value_or(raw);
        body += "<tr><td>" + std::string(captions[i]) + "</td><td id=\"v" + std::to_string(i) + "\">" +
                EscapeMarkup(text) + "</td></tr>";
    }
    body += "</table><p>好友动态：暂无新动态。</p>";
    return Page("page:community", "社区", body);
}

BackendReply Tools() {
    return Page(
        "page:tools", "工具",
        "<ul id=\"tools\"><li>资费查询</li><li>号码归属地</li><li>天气预报</li><li>网络测速</li></ul>");
}

BackendReply Channel(const std::string& title) {
    return Page("page:channel", title,
                "<p id=\"channel\">频道：" + EscapeMarkup(title) + "</p><p>今日推荐内容。</p>");
}

}  // namespace

std::optional<BackendReply> HandleSitePage(SimState& state, const std::string& method,
                                           const std::string& path, const std::string& target,
                                           const std::string& body) {
    // Paths match without regard to ASCII case, so "/TalkReg.jsp" also reaches the sign-up page.
    const std::string lower = LowerAscii(path);
    // The sign-up path answers any method: POST creates an account, and anything else shows an
    // empty form.
    if (lower == "/talkreg.jsp") {
        if (method == "POST") {
            return SignUp(state, body);
        }
        std::string code;
        if (const auto f = FindKey(SplitQuery(target), "f")) {
            // The code is percent-decoded without turning '+' into a blank, unlike FormField; a
            // code that fails to decode is dropped.
            code = PercentDecode(*f).value_or(std::string());
        }
        return Page("page:register-form", "新用户注册", SignUpForm(code, {}));
    }
    // Every other page answers GET only; nullopt means this path and method name no site page.
    if (method != "GET") {
        return std::nullopt;
    }
    if (lower == "/mini.do") {
        return Community(target);
    }
    if (lower == "/tools.html") {
        return Tools();
    }
    if (lower == "/community.html") {
        return Channel("社区");
    }
    return std::nullopt;
}

}  // namespace opsim
