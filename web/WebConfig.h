// Where the web back end is: the primary and backup host[:port] (port 8085 when not given),
// from QUILLO_WEB_PRIMARY / QUILLO_WEB_BACKUP. The service's web site (browser pages) is the
// primary host.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct WebConfig {
    static constexpr int kDefaultPort = 8085;

    std::string primary = "127.0.0.1:8085";
    std::string backup = "127.0.0.2:8085";
    // No byte from the server for this long ends an exchange.
    std::chrono::milliseconds readTimeout{30000};

    // The defaults, overridden by the environment; an unusable value is logged and ignored.
    static WebConfig FromEnvironment();
    // "host" or "host:port" (letters, digits, '.', '-'; port 1..65535) with the port made
    // explicit; nullopt for anything else.
    static std::optional<std::string> NormaliseHost(std::string_view text);
};
