// Copies the XMPP library's log (every stanza in and out) into "IM.dat", leaving out the
// authentication exchange, the password and what people write to each other (message bodies).
#pragma once

#include <gloox/loghandler.h>

#include <cstddef>
#include <string>
#include <string_view>

class IMLogHandler : public gloox::LogHandler {
public:
    // Text that must never reach a log (the account password); replaced wherever it appears.
    void SetSecret(const std::string& secret) { secret_ = secret; }

    void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) override;

    static const char* LevelName(int level);
    static const char* AreaName(int area);
    // The message as it may be logged: the SASL and legacy-auth stanzas are replaced by a note,
    // and the secret (when it is at least 3 characters) by asterisks.
    // Message bodies are replaced by their length, and a message longer than kMaxLoggedBytes is cut.
    static std::string Redact(std::string_view message, std::string_view secret);
    // Every "<body>...</body>" content replaced by "[N bytes]".
    static std::string WithoutBodies(std::string_view message);
    static constexpr std::size_t kMaxLoggedBytes = 4096;
    // The "[im_data]" line text: level name, "\n\tarea", area name, ": \n\tMessage:", message.
    static std::string ComposeLine(int level, int area, std::string_view message);

private:
    std::string secret_;
};
