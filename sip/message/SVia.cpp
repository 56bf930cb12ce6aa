// Via.
#include "sip/message/SVia.h"

#include "sip/text/SipText.h"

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
    protocol.Erase();
    transport.Erase();
    host.Erase();
    port = 0;
    branch.Erase();
    params.Erase();
    moreValues.Erase();
    portImplied = false;
    askRport = false;
    // The top Via is the first of comma-separated values; the others are kept for a rebuild.
    const std::size_t comma = SipText::FindAnyOf<','>(v);
    if (comma != std::string_view::npos) {
        moreValues.Assign(SipText::TrimBlanks(v.substr(comma + 1)));
        v = v.substr(0, comma);
    }
    const std::size_t slash1 = SipText::FindAnyOf<'/'>(v);
    const std::size_t slash2 =
        slash1 == std::string_view::npos ? slash1 : SipText::FindAnyOf<'/'>(v, slash1 + 1);
    if (slash2 == std::string_view::npos) {
        return -1;
    }
    // "SIP / 2.0" is "SIP/2.0": the pieces between blanks, joined.
    const std::string_view protoText = v.substr(0, slash2);
    for (std::size_t b = 0; b < protoText.size();) {
        std::size_t blank = SipText::FindAnyOf<' '>(protoText, b);
        if (blank == std::string_view::npos) {
            blank = protoText.size();
        }
        protocol.Append(protoText.substr(b, blank - b));
        b = blank + 1;
    }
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
    portImplied = true;
    if (e < v.size() && v[e] == ':') {
        portImplied = false;
        const std::size_t q = e + 1;
        std::size_t qe = SipText::FindAnyOf<';', ' '>(v, q);
        if (qe == std::string_view::npos) {
            qe = v.size();
        }
        std::uint64_t value;
        if (!SipText::ParseUnsigned(v.substr(q, qe - q), 16, 65535, value)) {
            return -1;
        }
        port = static_cast<std::uint16_t>(value);
        e = qe;
    }
    // The parameters but the branch (the first with a value), as they came. Blanks were collapsed to single
    // ones; without any, the text around the branch is taken in one or two pieces.
    const std::string_view rest = v.substr(e);
    if (SipText::FindAnyOf<' '>(rest) == std::string_view::npos) {
        std::size_t pos = SipText::FindAnyOf<';'>(rest);
        const std::size_t first = pos;
        while (pos != std::string_view::npos) {
            std::size_t next = SipText::FindAnyOf<';'>(rest, pos + 1);
            const std::size_t end = next == std::string_view::npos ? rest.size() : next;
            const std::string_view param = rest.substr(pos + 1, end - pos - 1);
            if (param.size() > 7 && SipText::StartsWithNoCase(param, "branch=")) {
                branch.Assign(param.substr(7));
                if (pos > first) {
                    params.Assign(rest.substr(first, pos - first));
                }
                params.Append(rest.substr(end));
                return 0;
            }
            pos = next;
        }
        if (first != std::string_view::npos) {
            params.Assign(rest.substr(first));
        }
        return 0;
    }
    bool haveBranch = false;
    SipText::ForEachParam(
        rest, [&](std::string_view, std::string_view name, std::string_view value, bool hasValue) {
            if (name.empty()) {
                return;
            }
            if (!haveBranch && !value.empty() && SipText::EqualsNoCase(name, "branch")) {
                branch.Assign(value);
                haveBranch = true;
                return;
            }
            params.Append(";");
            params.Append(name);
            if (hasValue) {
                params.Append("=");
                params.Append(value);
            }
        });
    return 0;
}

void SVia::Rebuild(bool compact) {
    text.Assign(compact ? "v: " : "Via: ");
    text.Append(protocol.Empty() ? std::string_view("SIP/2.0") : protocol.View());
    text.Append("/");
    text.Append(transport);
    text.Append(" ");
    text.Append(host);
    if (port != 0 && !(portImplied && port == 5060)) {
        text.Append(":");
        text.AppendInt(port);
    }
    if (!branch.Empty()) {
        text.Append(";branch=");
        text.Append(branch);
    }
    text.Append(params);
    // rport (RFC 3581) belongs to our own top Via, never to a Via of another hop below it.
    std::string_view rport;
    if (askRport && !SipText::FindParam(params.View(), "rport", rport)) {
        text.Append(";rport");
    }
    if (!moreValues.Empty()) {
        text.Append(", ");
        text.Append(moreValues);
    }
    if (furtherVias.Failed()) {
        text.Clear();  // Vias lost by a copy: no answer is better than one that goes astray
    } else if (furtherVias.Length() > 1 && text.Append("\r\n")) {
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
    if (furtherVias.Failed()) {
        text.Clear();  // Vias lost by a copy: no answer is better than one that goes astray
    } else if (furtherVias.Length() > 1 && !already && text.Append("\r\n")) {
        text.Append(furtherVias);
    }
    furtherVias.Erase();
}
