// Where the web back end is.
#include "web/WebConfig.h"

#include <charconv>
#include <cstdlib>

#include "app/Log.h"
#include "web/TextProtocol.h"

std::optional<std::string> WebConfig::NormaliseHost(std::string_view text) {
    if (!textproto::IsPlainHostPort(text)) {
        return std::nullopt;
    }
    std::string host(text);
    // A host without a port gets kDefaultPort, so "web1" becomes "web1:" followed by that port.
    if (host.find(':') == std::string::npos) {
        host += ":" + std::to_string(kDefaultPort);
    }
    return host;
}

bool WebConfig::ParseDeadlines(std::string_view text, Deadlines& deadlines) {
    // Pairs go into a copy that is stored only when every pair is valid, so one bad pair leaves
    // all three deadlines unchanged; an empty text is valid and changes nothing.
    Deadlines parsed = deadlines;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        // A trailing comma ends the loop without an empty pair, so "login=5," is accepted; a
        // leading or doubled comma yields a pair without '=' and fails.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) {
            return false;
        }
        const std::string_view kind = pair.substr(0, eq);
        const std::string_view value = pair.substr(eq + 1);
        int seconds = 0;
        // from_chars accepts no '+' and no blanks, and the end check rejects trailing text such as
        // "5s"; values run from 1 to 3600 seconds, and a kind given twice keeps its last value.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || seconds < 1 ||
            seconds > 3600) {
            return false;
        }
        const std::chrono::milliseconds deadline = std::chrono::seconds(seconds);
        if (kind == "login") {
            parsed.login = deadline;
        } else if (kind == "request") {
            parsed.request = deadline;
        } else if (kind == "download") {
            parsed.download = deadline;
        } else {
            return false;
        }
    }
    deadlines = parsed;
    return true;
}

WebConfig WebConfig::FromEnvironment() {
    WebConfig config;
    auto apply = [](const char* name, std::string& target) {
        const char* value = std::getenv(name);
        // An unset or empty variable keeps the default without a log line.
        if (value == nullptr || *value == '\0') {
            return;
        }
        if (std::optional<std::string> host = NormaliseHost(value)) {
            target = *host;
        } else {
            LogError("WebConfig::FromEnvironment()", std::string(name) + " is not host[:port]; ignored");
        }
    };
    apply("QUILLO_WEB_PRIMARY", config.primary);
    apply("QUILLO_WEB_BACKUP", config.backup);
    if (const char* value = std::getenv("QUILLO_WEB_DEADLINES"); value != nullptr && *value != '\0') {
        if (!ParseDeadlines(value, config.deadlines)) {
            LogError("WebConfig::FromEnvironment()",
                     "QUILLO_WEB_DEADLINES is not kind=seconds[,kind=seconds...]; ignored");
        }
    }
    return config;
}
