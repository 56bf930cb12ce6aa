// The IM log line and what is kept out of it.
#include "im/session/IMLogHandler.h"

#include <unistd.h>

#include <cstdio>

#include "app/Log.h"

namespace {

// Root elements of the SASL exchange (RFC 6120 section 6.4); their contents prove the password.
bool IsSaslStanza(std::string_view message) {
    // Only these element names can start a stanza that is withheld from the log.
    static const std::string_view kNames[] = {"auth", "challenge", "response", "success", "failure", "abort"};
    // Leading whitespace is skipped; an empty or all-whitespace message, or one that does not open
    // with '<', is never treated as SASL.
    const std::size_t lt = message.find_first_not_of(" \t\r\n");
    if (lt == std::string_view::npos || message[lt] != '<') {
        return false;
    }
    const std::string_view rest = message.substr(lt + 1);
    for (std::string_view name : kNames) {
        // The name must be followed by a space, '>' or '/', so "<authors>" does not count as
        // "<auth", and a message that ends right after the name does not count either.
        if (rest.substr(0, name.size()) == name && rest.size() > name.size() &&
            (rest[name.size()] == ' ' || rest[name.size()] == '>' || rest[name.size()] == '/')) {
            // A matching name is still not enough: the SASL namespace must appear somewhere in the
            // message, so a "<failure>" of another namespace is logged as usual.
            return message.find("urn:ietf:params:xml:ns:xmpp-sasl") != std::string_view::npos;
        }
    }
    return false;
}

}  // namespace

// Copies the message in pieces from `from`, up to and including each body start tag, then skips
// the content but keeps "</body>" for the next copy. For example, "<body>hello</body>" gives
// "<body>[5 bytes]</body>".
std::string IMLogHandler::WithoutBodies(std::string_view message) {
    std::string text;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = message.find("<body", from);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t tagEnd = message.find('>', open);
        // The byte after "<body" (5 characters) tells "<body>", "<body " and "<body/" from a
        // longer name such as "<bodyx"; for those, or when no '>' follows, "<body" is copied as it
        // is and the search goes on after it.
        const char after = open + 5 < message.size() ? message[open + 5] : '\0';
        if (tagEnd == std::string_view::npos || (after != '>' && after != ' ' && after != '/')) {
            text.append(message.substr(from, open + 5 - from));
            from = open + 5;
            continue;
        }
        if (message[tagEnd - 1] == '/') {  // <body/>
            text.append(message.substr(from, tagEnd + 1 - from));
            from = tagEnd + 1;
            continue;
        }
        // When no "</body>" follows, everything to the end of the message is counted as content
        // and left out.
        const std::size_t close = message.find("</body>", tagEnd);
        const std::size_t contentEnd = close == std::string_view::npos ? message.size() : close;
        text.append(message.substr(from, tagEnd + 1 - from));
        text += "[" + std::to_string(contentEnd - tagEnd - 1) + " bytes]";
        from = contentEnd;
    }
    text.append(message.substr(from));
    return text;
}

const char* IMLogHandler::LevelName(int level) {
    switch (level) {
        case 0:
            return "LogLevelDebug";
        case 1:
            return "LogLevelWarning";
        case 2:
            return "LogLevelError";
        default:
            return "";
    }
}

// Only these exact values have names; a combined value such as 0x3 gives an empty name.
const char* IMLogHandler::AreaName(int area) {
    switch (area) {
        case 0x1:
            return "Log messages from Parser.";
        case 0x2:
            return "Log messages from Connection.";
        case 0x4:
            return "Log messages from Client.";
        case 0x8:
            return "Log messages from ClientBase.";
        case 0x10:
            return "Log messages from Component.";
        case 0x20:
            return "Log messages from DNS.";
        case 0x1FFFF:
            return "All log messages from all the classes.";
        case 0x20000:
            return "Incoming XML.";
        case 0x40000:
            return "Outgoing XML.";
        case 0x800000:
            return "User-defined sources.";
        case 0xFFFFFF:
            return "All log sources.";
        default:
            return "";
    }
}

std::string IMLogHandler::Redact(std::string_view message, std::string_view secret) {
    // Both checks run on the raw message, before bodies are removed or anything is cut, so an
    // authentication stanza is never logged even in part.
    if (IsSaslStanza(message) || message.find("jabber:iq:auth") != std::string_view::npos) {
        return "[authentication exchange not logged]";
    }
    std::string text = WithoutBodies(message);
    // For example, 5000 bytes left after body removal give the first 4096 bytes plus "... [904
    // bytes not logged]".
    if (text.size() > kMaxLoggedBytes) {
        const std::size_t dropped = text.size() - kMaxLoggedBytes;
        text.resize(kMaxLoggedBytes);
        text += "... [" + std::to_string(dropped) + " bytes not logged]";
    }
    if (secret.size() >= 3) {
        // The search resumes 3 bytes on, just past the "***" that was put in, so a replacement is
        // never matched again.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

std::string IMLogHandler::ComposeLine(int level, int area, std::string_view message) {
    std::string line = LevelName(level);
    line += "\n\tarea";
    line += AreaName(area);
    line += ": \n\tMessage:";
    line += message;
    return line;
}

void IMLogHandler::handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) {
    // Both the console copy and the IM log receive only the redacted text.
    const std::string safe = Redact(message, secret_);
    // The console copy only has a reader when the program was started from a terminal.
    static const bool console = isatty(STDOUT_FILENO) == 1;
    if (console) {
        std::printf("log: level: %d, area: %d, %s\n", static_cast<int>(level), static_cast<int>(area),
                    safe.c_str());
    }
    LogImData(ComposeLine(level, area, safe));
}
