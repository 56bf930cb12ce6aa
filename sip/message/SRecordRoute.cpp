// Record-Route.
#include "sip/message/SRecordRoute.h"

#include "sip/message/SipText.h"

int SRecordRoute::Decode() {
    char scratch[4096];
    const std::string_view v = Value(scratch, sizeof scratch);
    value.Assign(v);
    host.Erase();
    port = 0;
    looseRoute = false;
    user.Erase();
    params.Erase();
    const std::size_t lt = v.find('<');
    if (lt == std::string_view::npos) {
        return -1;
    }
    std::string_view uri = v.substr(lt + 1);
    if (SipText::StartsWithNoCase(uri, "sip:")) {
        uri = uri.substr(4);
    }
    const std::size_t gt = uri.find('>');
    const std::string_view inside = uri.substr(0, gt);
    const std::size_t at = inside.find('@');
    if (at != std::string_view::npos) {
        user.Assign(uri.substr(0, at));
        uri = uri.substr(at + 1);
    }
    std::size_t e = 0;
    while (e < uri.size() && uri[e] != ':' && uri[e] != ';' && uri[e] != '>' && uri[e] != ' ') {
        ++e;
    }
    host.Assign(uri.substr(0, e));
    if (e < uri.size() && uri[e] == ':') {
        std::size_t q = e + 1;
        std::size_t qe = q;
        while (qe < uri.size() && uri[qe] != ';' && uri[qe] != '>' && uri[qe] != ' ') {
            ++qe;
        }
        std::uint64_t p;
        if (SipText::ParseUnsigned(uri.substr(q, qe - q), 8, 65535, p)) {
            port = static_cast<std::uint16_t>(p);
        }
        e = qe;
    }
    if (e < uri.size() && uri[e] == ';') {
        params.Assign(SipText::TrimBlanks(uri.substr(e, uri.find('>', e) - e)));
        std::size_t q = e + 1;
        while (q < uri.size() && uri[q] == ' ') {
            ++q;
        }
        looseRoute = SipText::StartsWithNoCase(uri.substr(q), "lr");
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
    if (!more.empty()) {
        PooledString copy(more);
        text.Append("\r\n");
        text.Append(copy);
    }
    secondPart.Erase();
}

void SRecordRoute::Rebuild(bool) {
    text.Assign("Record-Route: ");
    if (!host.Empty()) {
        text.Append("<sip:");
        if (!user.Empty()) {
            text.Append(user);
            text.Append("@");
        }
        text.Append(host);
        if (port != 0) {
            text.Append(":");
            text.AppendInt(port);
        }
        // The proxy's own parameters (ftag and the like) go back as they came; dropping lr would
        // turn a loose router into a strict one for the next request.
        if (looseRoute && !HasLr(params.View())) {
            text.Append(";lr");
        }
        text.Append(params);
        text.Append(">");
    } else if (!firstPart.Empty()) {
        text.Append(firstPart);
    } else {
        text.Append(value);
    }
    std::string_view more = secondPart.View();
    while (more.size() >= 2 && more.substr(more.size() - 2) == "\r\n") {
        more.remove_suffix(2);
    }
    if (!more.empty()) {
        char scratch[4096];
        if (more.size() <= sizeof scratch) {
            for (std::size_t i = 0; i < more.size(); ++i) {
                scratch[i] = more[i];
            }
            text.Append("\r\n");
            text.Append(std::string_view(scratch, more.size()));
        }
    }
}
