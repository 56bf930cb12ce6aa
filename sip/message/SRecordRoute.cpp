// Record-Route.
#include "sip/message/SRecordRoute.h"

#include "sip/text/SipText.h"

int SRecordRoute::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    value.Assign(v);
    host.Erase();
    port = 0;
    looseRoute = false;
    user.Erase();
    params.Erase();
    rest.Erase();
    scheme = SipUri::e_scheme_sip;
    const std::size_t lt = v.find('<');
    if (lt == std::string_view::npos) {
        return -1;
    }
    const std::size_t gt = v.find('>', lt);
    if (gt != std::string_view::npos) {
        rest.Assign(SipText::TrimBlanks(v.substr(gt + 1)));
    }
    // A route whose URI does not parse keeps no fields and goes out as it came (the first part).
    SipUri::Parts parts;
    if (SipUri::Split(SipText::TrimBlanks(v.substr(lt + 1, v.find('>', lt) - lt - 1)), parts) != 0 ||
        parts.scheme == SipUri::e_scheme_other) {
        return 0;
    }
    scheme = parts.scheme;
    SipUri::SetPiece(user, parts.user);
    SipUri::SetPiece(host, parts.host);
    port = parts.port;
    SipUri::SetPiece(params, parts.params);
    // Loose routing: the first URI parameter is lr (a "?" starts headers, not parameters).
    if (!parts.params.empty() && parts.params.front() == ';') {
        const std::string_view first = parts.params.substr(1);
        looseRoute =
            SipText::EqualsNoCase(SipText::TrimBlanks(first.substr(0, first.find_first_of(";=?"))), "lr");
    }
    return 0;
}

namespace {

// True when a ";"-separated parameter list names lr.
bool HasLr(std::string_view params) {
    std::string_view value;
    return SipText::FindParam(params, "lr", value);
}

// Each line of `lines` (separated by CR LF, CR or LF) has its value split into `out`.
void EntriesOfLines(std::string_view lines, std::vector<std::string>& out) {
    while (!lines.empty()) {
        const std::size_t eol = lines.find_first_of("\r\n");
        const std::string_view line = lines.substr(0, eol);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            SipText::SplitList(line.substr(colon + 1), out);
        }
        if (eol == std::string_view::npos) {
            break;
        }
        lines = lines.substr(eol + 1);
    }
}

}  // namespace

std::vector<std::string> SRecordRoute::Entries() const {
    std::vector<std::string> out;
    EntriesOfLines(text.View(), out);
    EntriesOfLines(secondPart.View(), out);
    return out;
}

void SRecordRoute::Prepare(bool compact) {
    if (!raw) {
        Rebuild(compact);
        return;
    }
    // The further lines join the text (and leave the second part), so encoding twice writes them
    // once.
    std::string_view more = secondPart.View();
    while (more.size() >= 2 && more.substr(more.size() - 2) == "\r\n") {
        more.remove_suffix(2);
    }
    // A failed append leaves the text empty, and so does a set that lost its further lines (a
    // copy that found no block): the encode then fails rather than send a route set missing lines.
    if (secondPart.Failed()) {
        text.Clear();
    } else if (!more.empty() && text.Append("\r\n")) {
        text.Append(more);
    }
    secondPart.Erase();
}

void SRecordRoute::Rebuild(bool) {
    text.Assign("Record-Route: ");
    if (!host.Empty()) {
        text.Append("<");
        SipUri::AppendText(text, scheme, user.View(), host.View(), port);
        // The proxy's own parameters (ftag and the like) go back as they came; dropping lr would
        // turn a loose router into a strict one for the next request.
        if (looseRoute && !HasLr(params.View())) {
            text.Append(";lr");
        }
        text.Append(params);
        text.Append(">");
        text.Append(rest);
    } else if (!value.Empty()) {
        text.Append(value);  // the whole value, display name and all, when its URI did not parse
    } else {
        text.Append(firstPart);
    }
    std::string_view more = secondPart.View();
    while (more.size() >= 2 && more.substr(more.size() - 2) == "\r\n") {
        more.remove_suffix(2);
    }
    if (secondPart.Failed()) {
        text.Clear();
    } else if (!more.empty() && text.Append("\r\n")) {
        text.Append(more);
    }
}
