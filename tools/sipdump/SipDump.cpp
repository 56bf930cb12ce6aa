// sipdump: reads one SIP message (a file or stdin), decodes it with the stack's codec, prints the
// start line, each header record (every route of the route set), the SDP media and the message
// encoded again, its body as received. It takes what the stack takes: a message over the stack's
// receive bound is decoded all the same, with a note that the stack refuses it.
//
//   sipdump [--raw] [--compact] [FILE]
//     --raw      re-encode with the received lines kept as they were (as the stack forwards them)
//     --compact  re-encode with the one-letter header names
// Exit status: 0 decoded, 1 not a SIP message we can handle, 2 usage or read error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"
#include "sip/text/SipText.h"

namespace {

// The address is taken in network byte order. FormatIpv4 fills the 16-byte buffer and returns the
// text length, and the string takes exactly that many characters.
std::string Ip(std::uint32_t networkOrder) {
    char text[16];
    const int n = SipText::FormatIpv4(networkOrder, text);
    return std::string(text, static_cast<std::size_t>(n));
}

// Every value other than inactive, sendonly and recvonly prints as sendrecv, unknown values
// included.
const char* DirectionName(int d) {
    switch (d) {
        case e_dir_inactive:
            return "inactive";
        case e_dir_sendonly:
            return "sendonly";
        case e_dir_recvonly:
            return "recvonly";
        default:
            return "sendrecv";
    }
}

// Takes a single codec mask value, not a combination. The three G729 variants print the same name,
// and any unlisted value prints "?".
const char* CodecName(int mask) {
    switch (mask) {
        case e_codec_pcma:
            return "PCMA";
        case e_codec_pcmu:
            return "PCMU";
        case e_codec_g723:
            return "G723";
        case e_codec_g729:
        case e_codec_g729a:
        case e_codec_g729b:
            return "G729";
        case e_codec_ilbc:
            return "iLBC";
        case e_codec_telephone_event:
            return "telephone-event";
        case e_codec_cn:
            return "CN";
        default:
            return "?";
    }
}

// Shows the whole URI text, then its user and host parts. The port is appended only when it is
// nonzero.
std::string Uri(const SipUri& u) {
    std::string s = "\"" + u.text.Str() + "\" (user \"" + u.user.Str() + "\", host \"" + u.host.Str() + "\"";
    if (u.port != 0) {
        s += ", port " + std::to_string(u.port);
    }
    return s + ")";
}

void PrintRecord(const char* name, SipHeader& h, const std::string& fields) {
    std::cout << "  " << name << ": " << fields << "\n";
    (void)h;
}

// Prints From, To, CSeq, Call-ID and Via first, then each record in kept whose presence bit is
// set, then the headers whose bits are set but that have no record. The masks are printed in hex,
// and std::dec restores decimal output for the lines after them.
void PrintHeaders(CSipMessage& m) {
    std::cout << "headers (mask A 0x" << std::hex << m.MaskA() << ", mask B 0x" << m.MaskB() << std::dec
              << "):\n";
    PrintRecord("From", m.from,
                "display \"" + m.from.displayName.Str() + "\", uri " + Uri(m.from.uri) + ", tag \"" +
                    m.from.tag.Str() + "\"");
    PrintRecord("To", m.to,
                "display \"" + m.to.displayName.Str() + "\", uri " + Uri(m.to.uri) + ", tag \"" +
                    m.to.tag.Str() + "\"");
    PrintRecord("CSeq", m.cseq, std::to_string(m.cseq.number) + " " + SipMethodName(m.cseq.method));
    PrintRecord("Call-ID", m.callId, "\"" + m.callId.value.Str() + "\"");
    std::string via = m.via.protocol.Str() + "/" + m.via.transport.Str() + " host \"" + m.via.host.Str() +
                      "\" port " + std::to_string(m.via.port) + ", branch \"" + m.via.branch.Str() + "\"";
    // Additional Via lines are held together in furtherVias and printed after the first Via's
    // fields.
    if (!m.via.furtherVias.Empty()) {
        via += ", further Vias:\n      " + m.via.furtherVias.Str();
    }
    PrintRecord("Via", m.via, via);
    struct Line {
        char table;
        int index;
        SipHeader* record;
    };
    // Each entry pairs a presence bit (table A or B plus an index) with the record holding its
    // decoded fields. The order of this table is the print order.
    const Line kept[] = {
        {'A', e_hA_contact, &m.contact},
        {'A', e_hA_max_forwards, &m.maxForwards},
        {'A', e_hA_expires, &m.expires},
        {'A', e_hA_min_expires, &m.minExpires},
        {'A', e_hA_allow, &m.allow},
        {'A', e_hA_authorization, &m.authorization},
        {'A', e_hA_www_authenticate, &m.wwwAuthen},
        {'A', e_hA_proxy_authenticate, &m.proxyAuthen},
        {'A', e_hA_proxy_authorization, &m.proxyAuthor},
        {'A', e_hA_user_agent, &m.userAgent},
        {'A', e_hA_supported, &m.supported},
        {'A', e_hA_require, &m.require},
        {'A', e_hA_record_route, &m.recordRoute},
        {'A', e_hA_route, &m.route},
        {'A', e_hA_x_utinfo, &m.utInfo},
        {'A', e_hA_content_length, &m.contentLength},
        {'A', e_hA_content_type, &m.contentType},
        {'B', e_hB_rseq, &m.rseq},
        {'B', e_hB_rack, &m.rack},
        {'B', e_hB_event, &m.event},
        {'B', e_hB_subscription_state, &m.subscriptionState},
        {'B', e_hB_x_utsinglesi, &m.utSingleSi},
        {'B', e_hB_subscription_expires, &m.subscriptionExpires},
        {'B', e_hB_x_ismartrel, &m.failReason},
    };
    for (const Line& l : kept) {
        const bool present = l.table == 'A' ? m.HasA(l.index) : m.HasB(l.index);
        if (!present) {
            continue;
        }
        const char* name = l.table == 'A' ? SipHeaderNameA(l.index) : SipHeaderNameB(l.index);
        // By default the record's stored text is shown, or "(not kept)" when the presence bit is
        // set but the record has no text.
        std::string fields = l.record->text.Empty() ? "(not kept)" : "\"" + l.record->text.Str() + "\"";
        // Contact fields replace the default only when the contact has text.
        if (l.record == &m.contact && !m.contact.text.Empty()) {
            fields = "display \"" + m.contact.displayName.Str() + "\", uri " + Uri(m.contact.uri);
        } else if (l.record == &m.wwwAuthen || l.record == &m.proxyAuthen) {
            // The cast to SChallenge is reached only for the two authenticate records, matched by
            // address.
            const SChallenge& c = *static_cast<SChallenge*>(l.record);
            fields = "realm \"" + c.realm.Str() + "\", nonce \"" + c.nonce.Str() + "\", algorithm \"" +
                     c.algorithm.Str() + "\", qop \"" + c.qop.Str() + "\", stale " +
                     (c.stale ? "true" : "false");
        } else if (l.record == &m.recordRoute) {
            // Entries() yields one string per route in the route set. The first route's host,
            // port, lr flag and first part are shown, followed by every route on its own line.
            const std::vector<std::string> routes = m.recordRoute.Entries();
            fields = "host \"" + m.recordRoute.host.Str() + "\" port " + std::to_string(m.recordRoute.port) +
                     (m.recordRoute.looseRoute ? " lr" : "") + ", first \"" + m.recordRoute.firstPart.Str() +
                     "\", " + std::to_string(routes.size()) + " route(s):";
            for (const std::string& r : routes) {
                fields += "\n      " + r;
            }
        } else if (l.record == &m.expires || l.record == &m.maxForwards || l.record == &m.minExpires ||
                   l.record == &m.contentLength || l.record == &m.rseq) {
            // These five records are shown by their number field, read through SNumberHeader,
            // instead of their text.
            fields = std::to_string(static_cast<SNumberHeader*>(l.record)->number);
        }
        PrintRecord(name, *l.record, fields);
    }
    // Present but not kept.
    for (int i = 0; i < e_hA_count; ++i) {
        if (m.HasA(i) &&
            (i == e_hA_call_info || i == e_hA_date || i == e_hA_organization || i == e_hA_priority ||
             i == e_hA_subject || i == e_hA_timestamp || i == e_hA_warning)) {
            std::cout << "  " << SipHeaderNameA(i) << ": (present, not kept)\n";
        }
    }
    for (int i = 0; i < e_hB_count; ++i) {
        // B indexes from e_hB_rseq through e_hB_x_ismartrel are treated as kept. Any set bit
        // outside that range is reported as present but not kept.
        if (m.HasB(i) && (i < e_hB_rseq || i > e_hB_x_ismartrel)) {
            std::cout << "  " << SipHeaderNameB(i) << ": (present, not kept)\n";
        }
    }
}

// Prints the session-level direction and telephone-event payload, then one line for each parsed
// media description.
void PrintSdp(const CSdp& sdp) {
    std::cout << "SDP: session direction " << DirectionName(sdp.sessionDirection)
              << ", telephone-event payload " << sdp.telephoneEventPayload << "\n";
    for (const CMediaDes& d : sdp.parsedDescriptions) {
        // Kinds 1 to 4 index their names, and any other value falls to "?", so the array index
        // stays in range.
        static const char* kinds[] = {"?", "audio", "video", "application", "control"};
        std::cout << "  " << kinds[d.kind >= 1 && d.kind <= 4 ? d.kind : 0] << " " << Ip(d.address) << ":"
                  << d.port << " " << DirectionName(d.direction);
        for (const AudioCodecEntry& c : d.audioCodecs) {
            std::cout << " " << CodecName(c.mask) << "/" << static_cast<int>(c.payloadType) << "@"
                      << c.packetTime << "ms";
        }
        for (const VideoCodecEntry& f : d.videoFormats) {
            std::cout << " " << (f.codec == e_video_h263 ? "H263" : "MP4V") << "/"
                      << (f.pictureSize == e_size_cif ? "CIF" : "QCIF") << "@" << f.frameRate / 10.0 << "fps";
        }
        if (d.publicPort != 0) {
            // The public and private addresses pass through HostToNetwork before Ip, while
            // d.address is passed to Ip unchanged.
            std::cout << " public " << Ip(SipText::HostToNetwork(d.publicAddress)) << ":" << d.publicPort;
        }
        if (d.privatePort != 0) {
            std::cout << " private " << Ip(SipText::HostToNetwork(d.privateAddress)) << ":" << d.privatePort;
        }
        if (d.sbcSession) {
            std::cout << " X-SBC-Session";
        }
        std::cout << "\n";
    }
}

}  // namespace

// Flags and the file may come in any order, and the last non-flag argument is the path. With no
// path, or with "-", the message is read from stdin.
int main(int argc, char** argv) {
    bool raw = false;
    bool compact = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(argv[i], "--compact") == 0) {
            compact = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "usage: sipdump [--raw] [--compact] [FILE]\n";
            return 2;
        } else {
            path = argv[i];
        }
    }
    std::string input;
    if (path != nullptr && std::strcmp(path, "-") != 0) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "sipdump: cannot read " << path << "\n";
            return 2;
        }
        input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    // Input longer than kMaxReceived is only noted on stderr, and decoding still goes ahead.
    if (input.size() > static_cast<std::size_t>(CSipMessage::kMaxReceived)) {
        std::cerr << "sipdump: note: " << input.size() << " bytes; the stack takes in at most "
                  << CSipMessage::kMaxReceived << " and answers a longer request 513 (Message Too Large)\n";
    }
    // Decode gets a NUL-terminated copy, while the length passed excludes the terminator.
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0');
    CSipMessage m;
    // Empty input is rejected before Decode is called, and any nonzero Decode result exits with 1.
    if (input.empty() || m.Decode(buffer.data(), static_cast<int>(input.size())) != 0) {
        std::cerr << "sipdump: not a SIP message this codec can handle (a bad start line, a missing or"
                     " repeated Via/From/To/Call-ID/CSeq, a bad Content-Length or an unusable body)\n";
        return 1;
    }
    // DecodeFields runs only after Decode succeeds. Its count of headers that failed to decode is
    // reported after the headers and does not change the exit status.
    const int failed = m.DecodeFields();
    const SStartLine& s = m.startLine;
    if (s.IsRequest()) {
        std::cout << "request: " << s.method.Str() << " (kind " << s.kind << "), Request-URI "
                  << Uri(s.requestUri) << ", " << s.version.Str() << "\n";
    } else {
        std::cout << "response: " << s.statusCode << " \"" << s.reason.Str() << "\" (kind " << s.kind << "), "
                  << s.version.Str() << "\n";
    }
    PrintHeaders(m);
    if (failed != 0) {
        std::cout << failed << " kept header(s) did not decode into fields\n";
    }
    // The body line is printed when the body kind is known or a Content-Type header is present.
    if (m.BodyKind() != e_body_unknown || m.HasA(e_hA_content_type)) {
        std::cout << "body: \"" << m.contentType.value.Str() << "\" (kind " << m.BodyKind() << ")\n";
    }
    if (m.HasSdp()) {
        PrintSdp(m.sdp);
    }
    if (raw) {
        // With --raw, each listed record that has received text is marked raw, so Encode writes
        // the received lines for it. Records without text are still built from their fields.
        SipHeader* records[] = {&m.startLine,  &m.from,
                                &m.to,         &m.cseq,
                                &m.callId,     &m.via,
                                &m.contact,    &m.maxForwards,
                                &m.expires,    &m.allow,
                                &m.wwwAuthen,  &m.proxyAuthen,
                                &m.userAgent,  &m.supported,
                                &m.require,    &m.recordRoute,
                                &m.route,      &m.utInfo,
                                &m.rseq,       &m.rack,
                                &m.event,      &m.subscriptionState,
                                &m.utSingleSi, &m.contentType};
        for (SipHeader* h : records) {
            h->raw = !h->text.Empty();
        }
        // The further Vias are appended to the first Via's text after a CRLF, so raw encoding
        // writes every received Via line.
        if (!m.via.furtherVias.Empty()) {
            m.via.text.Append("\r\n");
            m.via.text.Append(m.via.furtherVias);
        }
    }
    // The stack's send buffer: what does not fit it is never sent.
    std::vector<char> out(CSipMessage::kMaxSend);
    // Encode returns a negative value when a header cannot be written or the output exceeds the
    // buffer. The dump still exits 0, since the message decoded.
    const int n = m.Encode(out.data(), static_cast<int>(out.size()), compact);
    if (n < 0) {
        std::cout << "re-encoded: (does not encode: a header cannot be written, or it is over the "
                  << CSipMessage::kMaxSend << "-byte send buffer)\n";
        return 0;
    }
    std::cout << "re-encoded (" << n << " bytes):\n" << std::string(out.data(), static_cast<std::size_t>(n));
    return 0;
}
