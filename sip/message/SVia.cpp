// Via.
#include "sip/message/SVia.h"

#include "sip/message/SipText.h"

int SVia::Decode() {
    const std::string_view all = text.View();
    const std::size_t cr = SipText::FindAnyOf<'\r'>(all);
    if (cr != std::string_view::npos) {
        std::size_t next = cr + 1;
        if (next < all.size() && all[next] == '\n') {
            ++next;
        }
        PooledString rest(all.substr(next));
        if (!rest.Empty()) {
            if (!furtherVias.Empty()) {
                rest.Append("\r\n");
                rest.Append(furtherVias);
            }
            furtherVias = std::move(rest);
        }
        PooledString first(all.substr(0, cr));
        text = std::move(first);
    }
    char scratch[4096];
    std::string_view v = Value(scratch, sizeof scratch);
    // Only the first of comma-separated values.
    const std::size_t comma = SipText::FindAnyOf<','>(v);
    if (comma != std::string_view::npos) {
        v = v.substr(0, comma);
    }
    protocol.Erase();
    transport.Erase();
    host.Erase();
    port = 0;
    branch.Erase();
    const std::size_t slash1 = SipText::FindAnyOf<'/'>(v);
    const std::size_t slash2 =
        slash1 == std::string_view::npos ? slash1 : SipText::FindAnyOf<'/'>(v, slash1 + 1);
    if (slash2 == std::string_view::npos) {
        return -1;
    }
    char proto[64];
    std::size_t n = 0;
    for (char c : v.substr(0, slash2)) {
        if (c != ' ' && n < sizeof proto) {
            proto[n++] = c;
        }
    }
    protocol.Assign(std::string_view(proto, n));
    std::size_t p = slash2 + 1;
    while (p < v.size() && v[p] == ' ') {
        ++p;
    }
    std::size_t e = SipText::FindAnyOf<' ', ';'>(v, p);
    if (e == std::string_view::npos) {
        e = v.size();
    }
    transport.Assign(v.substr(p, e - p));
    p = e;
    while (p < v.size() && v[p] == ' ') {
        ++p;
    }
    e = p;
    if (p < v.size() && v[p] == '[') {
        const std::size_t close = v.find(']', p);
        e = close == std::string_view::npos ? v.size() : close + 1;
    } else {
        e = SipText::FindAnyOf<':', ';', ' '>(v, p);
        if (e == std::string_view::npos) {
            e = v.size();
        }
    }
    if (e == p || transport.Empty()) {
        return -1;
    }
    host.Assign(v.substr(p, e - p));
    port = 5060;
    if (e < v.size() && v[e] == ':') {
        std::size_t q = e + 1;
        std::size_t qe = q;
        while (qe < v.size() && v[qe] != ';' && v[qe] != ' ') {
            ++qe;
        }
        std::uint64_t value;
        if (!SipText::ParseUnsigned(v.substr(q, qe - q), 16, 65535, value)) {
            return -1;
        }
        port = static_cast<std::uint16_t>(value);
        e = qe;
    }
    std::string_view b;
    if (SipText::FindParam(v.substr(e), "branch", b)) {
        branch.Assign(b);
    }
    return 0;
}

void SVia::Rebuild(bool compact) {
    text.Assign(compact ? "v: " : "Via: ");
    text.Append(protocol.Empty() ? std::string_view("SIP/2.0") : protocol.View());
    text.Append("/");
    text.Append(transport);
    text.Append(" ");
    text.Append(host);
    if (port != 0) {
        text.Append(":");
        text.AppendInt(port);
    }
    if (!branch.Empty()) {
        text.Append(";branch=");
        text.Append(branch);
    }
    // rport (RFC 3581) belongs to our own top Via, never to a Via of another hop below it.
    text.Append(";rport");
    if (furtherVias.Length() > 1) {
        text.Append("\r\n");
        text.Append(furtherVias);
    }
}

void SVia::Prepare(bool compact) {
    if (!raw) {
        Rebuild(compact);
        return;
    }
    // The further lines join the text (and leave furtherVias), so encoding twice writes them once.
    // A caller that already put them there (as callers had to once) gets them once.
    const std::string_view t = text.View();
    const std::string_view more = furtherVias.View();
    const bool already = t.size() > more.size() + 2 && t.substr(t.size() - more.size()) == more &&
                         t.substr(t.size() - more.size() - 2, 2) == "\r\n";
    if (furtherVias.Length() > 1 && !already) {
        PooledString copy(furtherVias);
        text.Append("\r\n");
        text.Append(copy);
    }
    furtherVias.Erase();
}
