// Where the web back end is: the primary and backup host[:port] (port 8085 when not given),
// from QUILLO_WEB_PRIMARY / QUILLO_WEB_BACKUP. The service's web site (browser pages) is the
// primary host. How long each kind of request may take in all, from QUILLO_WEB_DEADLINES.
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

    // The most an exchange may take from sending to its last byte, by what waits for it. A server
    // that trickles its answer ends there, as a silent one does after the read time-out.
    struct Deadlines {
        // The logins and the version query: the login dialog waits on them, twice (the backup
        // server is tried next), so together they stay well under a minute.
        std::chrono::milliseconds login{20000};
        // Queued requests and recharges: one slow answer holds up every request behind it.
        std::chrono::milliseconds request{60000};
        // The release catalog and advert pictures, read in pieces.
        std::chrono::milliseconds download{300000};
    };
    Deadlines deadlines;

    // The defaults, overridden by the environment; an unusable value is logged and ignored.
    static WebConfig FromEnvironment();
    // "host" or "host:port" (letters, digits, '.', '-'; port 1..65535) with the port made
    // explicit; nullopt for anything else.
    static std::optional<std::string> NormaliseHost(std::string_view text);
    // "kind=seconds" pairs separated by commas (kinds login, request, download; seconds 1..3600)
    // applied to `deadlines`; false, and nothing changed, for any other text.
    static bool ParseDeadlines(std::string_view text, Deadlines& deadlines);
};
