// Request and status lines.
#include "sip/message/SStartLine.h"

#include "sip/text/SipText.h"

namespace {
// Next blank-separated word of `rest`; `rest` moves past it.
std::string_view NextWord(std::string_view& rest) {
    // Only spaces separate words, so callers pass a line whose blanks are already collapsed.
    std::size_t b = 0;
    while (b < rest.size() && rest[b] == ' ') {
        ++b;
    }
    std::size_t e = SipText::FindAnyOf<' '>(rest, b);
    if (e == std::string_view::npos) {
        e = rest.size();
    }
    std::string_view word = rest.substr(b, e - b);
    // `rest` keeps the space that ended the word, which the next call skips; when `rest` holds
    // only blanks the word is empty.
    rest = rest.substr(e);
    return word;
}
}  // namespace

int SStartLine::Decode() {
    char scratch[4096];
    std::string_view line = SipText::TrimBlanks(
        SipText::CollapseIfNeeded(SipText::TrimBlanks(text.View()), scratch, sizeof scratch));
    // These fields are cleared first, so a failed decode leaves them empty; `version` and `kind`
    // change only once their part is accepted.
    statusCode = 0;
    reason.Erase();
    method.Erase();
    requestUri.Reset();
    if (SipText::StartsWithNoCase(line, "SIP/")) {
        std::string_view rest = line;
        const std::string_view ver = NextWord(rest);
        const std::string_view code = NextWord(rest);
        std::uint64_t value;
        // The value check and the size check together accept exactly three digits from 100 to 699,
        // so "099" and "0200" both fail.
        if (!SipText::ParseUnsigned(code, 3, 699, value) || value < 100 || code.size() != 3) {
            return -1;
        }
        version.Assign(ver);
        statusCode = static_cast<int>(value);
        reason.Assign(SipText::TrimBlanks(rest));
        kind = SipResponseKind(statusCode);
        return 0;
    }
    // "INVITE sip:a@h SIP/2.0" gives the method, the URI and the version; any fourth word makes
    // the line fail.
    std::string_view rest = line;
    const std::string_view word = NextWord(rest);
    const std::string_view uri = NextWord(rest);
    const std::string_view ver = NextWord(rest);
    if (word.empty() || uri.empty() || !SipText::StartsWithNoCase(ver, "SIP/") || !NextWord(rest).empty()) {
        return -1;
    }
    method.Assign(word);
    kind = SipMethodKind(word);
    version.Assign(ver);
    // The method, kind and version are already stored when a bad Request-URI makes this return -1.
    if (requestUri.Parse(uri) != 0) {
        return -1;
    }
    return 0;
}

void SStartLine::Rebuild(bool) {
    const std::string_view ver = version.Empty() ? std::string_view("SIP/2.0") : version.View();
    // Whether a status line or a request line is written depends only on `kind`.
    if (!IsRequest()) {
        text.Assign(ver);
        text.Append(" ");
        text.AppendInt(statusCode);
        text.Append(" ");
        text.Append(reason.Empty() ? std::string_view(SipReasonPhrase(statusCode)) : reason.View());
        return;
    }
    // A method we do not know goes out under its own name, not as "UNKNOWN".
    text.Assign(kind == e_req_unknown && !method.Empty() ? method.View()
                                                         : std::string_view(SipMethodName(kind)));
    text.Append(" ");
    text.Append(requestUri.BuildText());
    text.Append(" ");
    text.Append(ver);
}
