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
        std::size_t q = e + 1;
        while (q < uri.size() && uri[q] == ' ') {
            ++q;
        }
        looseRoute = SipText::StartsWithNoCase(uri.substr(q), "lr");
    }
    return 0;
}

void SRecordRoute::Rebuild(bool) {
    text.Assign("Record-Route: ");
    if (!host.Empty()) {
        text.Append("<sip:");
        text.Append(host);
        if (port != 0) {
            text.Append(":");
            text.AppendInt(port);
        }
        // Dropping lr would turn a loose router into a strict one for the next request.
        if (looseRoute) {
            text.Append(";lr");
        }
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
