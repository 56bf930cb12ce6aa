// Where the web back end is.
#include "web/WebConfig.h"

#include <cstdlib>

#include "app/Log.h"
#include "web/TextProtocol.h"

std::optional<std::string> WebConfig::NormaliseHost(std::string_view text) {
    if (!textproto::IsPlainHostPort(text)) {
        return std::nullopt;
    }
    std::string host(text);
    if (host.find(':') == std::string::npos) {
        host += ":" + std::to_string(kDefaultPort);
    }
    return host;
}

WebConfig WebConfig::FromEnvironment() {
    WebConfig config;
    auto apply = [](const char* name, std::string& target) {
        const char* value = std::getenv(name);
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
    return config;
}
