// SDP encode and decode.
#include "sdp/CSdp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sip/text/SipText.h"

namespace {

// These are the process-wide addresses and ports of this host, shared by every CSdp. They are read
// and written only under g_localLock, and always as whole copies.
std::mutex g_localLock;
SdpLocalAddresses g_local;

// Appends to a fixed buffer; remembers when something did not fit.
class Writer {
public:
    // Writes no terminating NUL; the caller gets the length from Result.
    Writer(char* buffer, int size) : buffer_(buffer), size_(size) {}
    Writer& operator<<(std::string_view text) {
        // Once one piece does not fit, every later piece is dropped as well, so the buffer holds
        // only a prefix and Result reports -1. length_ never exceeds size_, so the subtraction is
        // never negative.
        if (overflow_ || static_cast<std::size_t>(size_ - length_) < text.size()) {
            overflow_ = true;
            return *this;
        }
        std::memcpy(buffer_ + length_, text.data(), text.size());
        length_ += static_cast<int>(text.size());
        return *this;
    }
    Writer& operator<<(long long number) {
        // 24 bytes hold the longest long long in decimal (20 characters with its sign) plus the
        // terminator that snprintf writes.
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%lld", number);
        return *this << std::string_view(digits, static_cast<std::size_t>(n));
    }
    Writer& Ip(std::uint32_t networkOrder) {
        char text[16];
        const int n = SipText::FormatIpv4(networkOrder, text);
        return *this << std::string_view(text, static_cast<std::size_t>(n));
    }
    int Result() const { return overflow_ ? -1 : length_; }

private:
    char* buffer_;
    int size_;
    int length_ = 0;
    bool overflow_ = false;
};

// Any value other than inactive, sendonly or recvonly, including out-of-range ones, writes
// sendrecv.
const char* DirectionLine(int direction) {
    switch (direction) {
        case e_dir_inactive:
            return "a=inactive\r\n";
        case e_dir_sendonly:
            return "a=sendonly\r\n";
        case e_dir_recvonly:
            return "a=recvonly\r\n";
        default:
            return "a=sendrecv\r\n";
    }
}

// SdpLocalAddresses holds host byte order, so each address is converted before formatting. The
// public line pairs the public address with publicPort; the private line pairs the local address
// with localPort.
void WriteAltLines(Writer& w, std::uint16_t publicPort, std::uint16_t localPort, const SdpLocalAddresses& a) {
    w << "a=alt: public ";
    w.Ip(SipText::HostToNetwork(a.publicAddress)) << " " << static_cast<long long>(publicPort) << "\r\n";
    w << "a=alt: private ";
    w.Ip(SipText::HostToNetwork(a.localAddress)) << " " << static_cast<long long>(localPort) << "\r\n";
}

void EncodeAudio(Writer& w, const CMediaDes& d, const SdpLocalAddresses& local, bool packetTime) {
    // Payload types follow the order of audioCodecs. Masks without a case here, such as G.729 A or
    // B and comfort noise, are left out of the m-line and get no fmtp or rtpmap lines.
    w << "m=audio " << static_cast<long long>(d.port) << " RTP/AVP";
    // Starts true only for a non-empty list and stays true only if every entry is iLBC. For
    // example, a list of just iLBC gives "RTP/AVP 126 0 8".
    bool onlyIlbc = !d.audioCodecs.empty();
    for (const AudioCodecEntry& c : d.audioCodecs) {
        switch (c.mask) {
            case e_codec_pcma:
                w << " 8";
                break;
            case e_codec_pcmu:
                w << " 0";
                break;
            case e_codec_g723:
                w << " 4";
                break;
            case e_codec_g729:
                w << " 18";
                break;
            case e_codec_ilbc:
                w << " 126";
                break;
            case e_codec_telephone_event:
                w << " " << static_cast<long long>(c.payloadType);
                break;
            default:
                break;
        }
        if (c.mask != e_codec_ilbc) {
            onlyIlbc = false;
        }
    }
    if (onlyIlbc) {
        // A peer without iLBC still finds a codec it knows.
        w << " 0 8";
    }
    w << "\r\n";
    // A port of 0 declines the stream, so it gets only its m-line.
    if (d.port == 0) {
        return;
    }
    const AudioCodecEntry* telephoneEvent = nullptr;
    for (const AudioCodecEntry& c : d.audioCodecs) {
        switch (c.mask) {
            case e_codec_pcmu:
                w << "a=fmtp: 0 X-ptime: 20 30\r\n";
                break;
            case e_codec_pcma:
                w << "a=fmtp: 8 X-ptime: 20 30\r\n";
                break;
            case e_codec_g729:
                // Our G.729 has no Annex B (silence suppression); without this a peer assumes
                // it (RFC 4856).
                w << "a=fmtp:18 annexb=no\r\n";
                break;
            case e_codec_ilbc:
                w << "a=rtpmap:126 iLBC/8000 \r\n"
                  << "a=fmtp:126 mode=20\r\n";
                break;
            case e_codec_telephone_event:
                // Every telephone-event entry appears in the m-line, but only the first one gets
                // its rtpmap and fmtp lines.
                if (telephoneEvent == nullptr) {
                    telephoneEvent = &c;
                }
                break;
            default:
                break;
        }
    }
    if (packetTime) {
        // The packet time of the codec we send, which is also what we ask the peer to send.
        for (const AudioCodecEntry& c : d.audioCodecs) {
            // Telephone-event entries and entries with no packet time are skipped, so the first
            // real codec that has a packet time decides the single ptime line.
            if (c.mask != e_codec_telephone_event && c.packetTime > 0) {
                w << "a=ptime:" << static_cast<long long>(c.packetTime) << "\r\n";
                break;
            }
        }
    }
    // The attribute order is: per-codec fmtp or rtpmap, then ptime, the two alt lines,
    // telephone-event, and finally direction.
    WriteAltLines(w, local.publicAudioPort, local.localAudioPort, local);
    if (telephoneEvent != nullptr) {
        const long long pt = telephoneEvent->payloadType;
        w << "a=rtpmap:" << pt << " telephone-event/8000\r\n";
        w << "a=fmtp:" << pt << " 0-15\r\n";
    }
    w << DirectionLine(d.direction);
}

void EncodeVideo(Writer& w, const CMediaDes& d, const SdpLocalAddresses& local) {
    // Several H.263 entries still produce a single payload type 34. Only the first MPEG-4 entry is
    // used.
    bool h263 = false;
    const VideoCodecEntry* mpeg4 = nullptr;
    for (const VideoCodecEntry& f : d.videoFormats) {
        if (f.codec == e_video_h263) {
            h263 = true;
        } else if (f.codec == e_video_mpeg4 && mpeg4 == nullptr) {
            mpeg4 = &f;
        }
    }
    w << "m=video " << static_cast<long long>(d.port) << " RTP/AVP";
    if (h263) {
        w << " 34";
    }
    if (mpeg4 != nullptr) {
        w << " 98";
    }
    w << "\r\n";
    // A declined stream, or one with no formats, gets only its m-line.
    if (d.port == 0 || d.videoFormats.empty()) {
        return;
    }
    if (h263) {
        w << "a=rtpmap:34 H263/90000\r\n"
          << "a=fmtp:34";
        for (const VideoCodecEntry& f : d.videoFormats) {
            // A format without a frame rate has no picture interval to offer.
            if (f.codec != e_video_h263 || f.frameRate <= 0) {
                continue;
            }
            // The value written is 300 / frameRate, the inverse of ParseH263Sizes: a frame rate of
            // 150 becomes CIF=2. Integer division truncates, so a frame rate of 40 gives 7.
            w << (f.pictureSize == e_size_cif ? " CIF=" : " QCIF=")
              << static_cast<long long>(300 / f.frameRate);
        }
        w << "/MaxBitRate=1280\r\n";
    }
    if (mpeg4 != nullptr) {
        w << "a=rtpmap:98 MP4V-ES/90000\r\n";
        // profile-level-id 1 is written for QCIF and 34 for any other size; DecodeAttribute maps
        // these two numbers back the same way.
        w << (mpeg4->pictureSize == e_size_qcif ? "a=fmtp:98 profile-level-id=1;config=000001B001000\r\n"
                                                : "a=fmtp:98 profile-level-id=34;config=000001B001000\r\n");
    }
    WriteAltLines(w, local.publicVideoPort, local.localVideoPort, local);
    w << DirectionLine(d.direction);
}

}  // namespace

// Affects every later Encode, and the same-address test in DecodeAttribute, for every CSdp.
void CSdp::SetLocalAddresses(const SdpLocalAddresses& addresses) {
    std::lock_guard<std::mutex> guard(g_localLock);
    g_local = addresses;
}

SdpLocalAddresses CSdp::LocalAddresses() {
    std::lock_guard<std::mutex> guard(g_localLock);
    return g_local;
}

// Returns the number of bytes written, or -1 when there is no local description or the text did
// not fit. On overflow the buffer holds a partial prefix.
int CSdp::Encode(char* buffer, int size) {
    if (localDescriptions.empty()) {
        return -1;
    }
    // Taking one snapshot keeps all alt lines of this body consistent, even if SetLocalAddresses
    // runs in the meantime.
    const SdpLocalAddresses local = LocalAddresses();
    Writer w(buffer, size);
    // The origin and session connection lines both use the first description's address, which is
    // already in network byte order.
    const std::uint32_t address = localDescriptions.front().address;
    w << "v=0\r\n"
      << "o=Quillo 998877 " << static_cast<long long>(sessionVersion) << " IN IP4 ";
    w.Ip(address) << "\r\n"
                  << "s=none\r\n"
                  << "c=IN IP4 ";
    w.Ip(address) << "\r\n"
                  << "t=0 0\r\n";
    for (const CMediaDes& d : localDescriptions) {
        switch (d.kind) {
            case e_media_audio:
                EncodeAudio(w, d, local, writePacketTime);
                break;
            case e_media_video:
                EncodeVideo(w, d, local);
                break;
            case e_media_application:
                w << "m=application " << static_cast<long long>(d.port) << " udp wb\r\n";
                w << DirectionLine(d.direction);
                break;
            case e_media_control:
                w << "m=control " << static_cast<long long>(d.port) << " SIP SOAP\r\n";
                // Encoding a control stream also marks this CSdp as having one, in the same way
                // that decoding an m=control line does.
                hasControlStream = true;
                w << DirectionLine(d.direction);
                break;
            // Descriptions of any other kind write nothing.
            default:
                break;
        }
    }
    return w.Result();
}

namespace {

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
    // Leading blanks are skipped. When only blanks remain, the word is empty and rest becomes
    // empty, which ends the loops that call this.
    std::size_t b = 0;
    while (b < rest.size() && SipText::IsBlank(rest[b])) {
        ++b;
    }
    std::size_t e = b;
    while (e < rest.size() && !SipText::IsBlank(rest[e])) {
        ++e;
    }
    const std::string_view word = rest.substr(b, e - b);
    rest = rest.substr(e);
    return word;
}

bool ParsePort(std::string_view word, std::uint16_t& port) {
    // "port/count" counts as its first port.
    std::uint64_t value;
    // "49170/2" reads as 49170; values above 65535 fail.
    if (!SipText::ParseUnsigned(word.substr(0, word.find('/')), 5, 65535, value)) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// "<address> <port>" of an alt attribute, address in host byte order.
bool ParseAlt(std::string_view text, std::uint32_t& hostAddress, std::uint16_t& port) {
    // Fails if either word is missing or unparsable, leaving both outputs unchanged.
    const std::string_view address = NextWord(text);
    const std::string_view portWord = NextWord(text);
    std::uint32_t network;
    if (!SipText::ParseIpv4(address, network) || !ParsePort(portWord, port)) {
        return false;
    }
    // Stored in host byte order, unlike CMediaDes::address.
    hostAddress = SipText::NetworkToHost(network);
    return true;
}

// H.263 picture sizes of an fmtp line: "CIF=n" and "QCIF=n" (n is the minimum picture interval,
// 1-32 as RFC 4629 allows; anything else is dropped), up to the first "/".
void ParseH263Sizes(std::string_view params, CMediaDes& d) {
    // Tokens are split at blanks and ';'. Example: "CIF=2;QCIF=1/MaxBitRate=1280" gives CIF at 300
    // / 2 = 150 and QCIF at 300 / 1 = 300.
    params = params.substr(0, params.find('/'));
    bool first = true;
    std::size_t pos = 0;
    while (pos < params.size()) {
        while (pos < params.size() && (SipText::IsBlank(params[pos]) || params[pos] == ';')) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < params.size() && !SipText::IsBlank(params[end]) && params[end] != ';') {
            ++end;
        }
        const std::string_view token = params.substr(pos, end - pos);
        pos = end;
        int size = 0;
        std::string_view number;
        if (SipText::StartsWithNoCase(token, "CIF=")) {
            size = e_size_cif;
            number = token.substr(4);
        } else if (SipText::StartsWithNoCase(token, "QCIF=")) {
            size = e_size_qcif;
            number = token.substr(5);
        } else {
            continue;  // SQCIF, 4CIF, 16CIF and anything else
        }
        std::uint64_t interval;
        if (!SipText::ParseUnsigned(number, 2, 32, interval) || interval == 0) {
            continue;  // 300 / n would have no value
        }
        const VideoCodecEntry entry{e_video_h263, size, static_cast<int>(300 / interval)};
        bool replaced = false;
        // The first valid size overwrites the H.263 placeholder that the m-line pushed (CIF, 150),
        // and later sizes are appended. Skipped tokens do not clear first. If there is no H.263
        // entry, the first size is appended too.
        if (first) {
            for (VideoCodecEntry& f : d.videoFormats) {
                if (f.codec == e_video_h263) {
                    f = entry;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            d.videoFormats.push_back(entry);
        }
        first = false;
    }
}

// Dynamic payload types start here (RFC 3551); below it a number names its codec itself.
constexpr std::uint64_t kFirstDynamicPayload = 96;
// A format whose codec is not known (yet); such entries are dropped when the m-line ends.
constexpr int kUnknownCodec = 0;

int DynamicCodecMask(std::string_view encoding) {
    // Only the name before '/' is compared, ignoring case, so "PCMU/8000" gives e_codec_pcmu.
    // Unlisted names give kUnknownCodec, and those entries are dropped when the m-line ends.
    const std::string_view name = encoding.substr(0, encoding.find('/'));
    if (SipText::EqualsNoCase(name, "iLBC")) {
        return e_codec_ilbc;
    }
    if (SipText::EqualsNoCase(name, "PCMU")) {
        return e_codec_pcmu;
    }
    if (SipText::EqualsNoCase(name, "PCMA")) {
        return e_codec_pcma;
    }
    if (SipText::EqualsNoCase(name, "G729")) {
        return e_codec_g729;
    }
    return kUnknownCodec;
}

void DropUnknownFormats(CMediaDes& d) {
    // Erase-remove keeps the remaining codecs in the peer's order.
    d.audioCodecs.erase(std::remove_if(d.audioCodecs.begin(), d.audioCodecs.end(),
                                       [](const AudioCodecEntry& c) { return c.mask == kUnknownCodec; }),
                        d.audioCodecs.end());
}

}  // namespace

int CSdp::Decode(std::string_view text) {
    // Session-level state starts fresh for each body; new media descriptions take their defaults
    // from these values as m-lines are read.
    sessionDirection = e_dir_sendrecv;
    sessionAddress = 0;
    sessionHold_ = false;
    hasControlStream = false;
    telephoneEventPayload = -1;
    // The descriptions of the previous body are reused in place: their lists keep their storage.
    std::size_t count = 0;
    const int result = DecodeLines(text, count);
    // Trims descriptions left over from a longer previous body. This runs on failure too, so the
    // descriptions read before the error remain in parsedDescriptions.
    parsedDescriptions.resize(count);
    if (result != 0) {
        return result;
    }
    for (std::size_t i = 0; i < parsedDescriptions.size(); ++i) {
        CMediaDes& d = parsedDescriptions[i];
        const bool ownAddress = d.address != 0 || holdAddress_[i];
        if (!ownAddress) {
            d.address = sessionAddress;
        }
        if (holdAddress_[i] || (!ownAddress && sessionHold_)) {
            // Nothing may be sent to a peer on hold by address, whatever its direction line says.
            d.address = 0;
            if (d.direction == e_dir_sendrecv) {
                d.direction = e_dir_sendonly;
            } else if (d.direction == e_dir_recvonly) {
                d.direction = e_dir_inactive;
            }
        }
    }
    return 0;
}

int CSdp::DecodeLines(std::string_view text, std::size_t& count) {
    CMediaDes* current = nullptr;

    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at LF, CR LF or a lone CR.
        const char* const base = text.data();
        const std::size_t end =
            static_cast<std::size_t>(SipText::FindLineBreak(base + pos, base + text.size()) - base);
        // A CR directly followed by LF is consumed as a single break, so CR LF does not yield an
        // extra empty line.
        std::size_t next = end + 1;
        if (end < text.size() && base[end] == '\r' && next < text.size() && base[next] == '\n') {
            ++next;
        }
        std::string_view line = SipText::TrimBlanks(text.substr(pos, end - pos));
        pos = next;
        // Lines that do not start with a letter and '=' are ignored, blank lines included.
        if (line.size() < 2 || line[1] != '=') {
            continue;
        }
        const std::string_view body = line.substr(2);
        switch (line[0]) {
            case 'c': {
                const std::size_t blank = body.find_last_of(" \t");
                // A c= line without any blank fails the whole body.
                if (blank == std::string_view::npos) {
                    return -1;
                }
                const std::string_view address = body.substr(blank + 1);
                // The old form of hold (RFC 2543): the peer asks not to be sent anything. Only
                // this exact address means it; 10.0.0.0 or 0.0.0.0/8 in a longer text do not.
                const bool hold = address == "0.0.0.0";
                if (current != nullptr) {
                    // current is set only after count has been incremented, so count - 1 is its
                    // index.
                    holdAddress_[count - 1] = hold;
                } else {
                    sessionHold_ = hold;
                }
                std::uint32_t network;
                // An address that does not parse keeps the previous value. For a media description
                // that value stays 0, and Decode then gives it the session address.
                if (!hold && SipText::ParseIpv4(address, network)) {
                    (current != nullptr ? current->address : sessionAddress) = network;
                }
                break;
            }
            case 'm': {
                if (current != nullptr) {
                    // The previous description is complete, so placeholders that no rtpmap has
                    // named are removed here.
                    DropUnknownFormats(*current);
                }
                current = nullptr;
                std::string_view rest = body;
                const std::string_view media = NextWord(rest);
                int kind;
                if (media == "audio") {
                    kind = e_media_audio;
                } else if (media == "video") {
                    kind = e_media_video;
                } else if (media == "application") {
                    kind = e_media_application;
                } else if (media == "control") {
                    kind = e_media_control;
                    hasControlStream = true;
                } else {
                    break;  // a media we do not know starts no description
                }
                if (count < parsedDescriptions.size()) {
                    current = &parsedDescriptions[count];
                    // Moving the lists out and back keeps their capacity across the reset, while
                    // every other field returns to its default.
                    std::vector<AudioCodecEntry> codecs = std::move(current->audioCodecs);
                    std::vector<VideoCodecEntry> formats = std::move(current->videoFormats);
                    *current = CMediaDes();
                    codecs.clear();
                    formats.clear();
                    current->audioCodecs = std::move(codecs);
                    current->videoFormats = std::move(formats);
                } else {
                    current = &parsedDescriptions.emplace_back();
                    // The codec list storage of the previous message's first description.
                    current->audioCodecs = std::move(spareCodecs_);
                    spareCodecs_ = {};
                }
                // holdAddress_ only grows, so it has an entry for every description counted so
                // far; Decode reads only its first count entries.
                if (holdAddress_.size() <= count) {
                    holdAddress_.resize(count + 1);
                }
                holdAddress_[count] = false;
                ++count;
                current->kind = kind;
                // Each description starts with the session direction, as set by a= lines before
                // the first m-line. Its own direction attribute may then override it.
                current->direction = sessionDirection;
                // A bad port fails the body after count has been incremented, so this description
                // survives Decode's resize.
                if (!ParsePort(NextWord(rest), current->port)) {
                    return -1;
                }
                NextWord(rest);  // transport
                for (std::string_view fmt = NextWord(rest); !fmt.empty(); fmt = NextWord(rest)) {
                    std::uint64_t pt;
                    // Format words that are not numeric, or exceed 127, are not treated as payload
                    // types.
                    const bool number = SipText::ParseUnsigned(fmt, 3, 127, pt);
                    if (kind == e_media_audio) {
                        // Every format is read, whatever its place: phones commonly list
                        // wide-band codecs first and G.711 far down the line.
                        if (!number) {
                            continue;
                        }
                        const auto ptByte = static_cast<std::uint8_t>(pt);
                        // Static numbers get fixed codecs and default packet times: 30 ms for
                        // G.723 and 20 ms for the others. Other static numbers below 96 are
                        // ignored.
                        switch (pt) {
                            case e_pt_pcmu:
                                current->audioCodecs.push_back({e_codec_pcmu, 20, ptByte});
                                break;
                            case e_pt_g723:
                                current->audioCodecs.push_back({e_codec_g723, 30, ptByte});
                                break;
                            case e_pt_pcma:
                                current->audioCodecs.push_back({e_codec_pcma, 20, ptByte});
                                break;
                            case e_pt_g729:
                                current->audioCodecs.push_back({e_codec_g729, 20, ptByte});
                                break;
                            case e_pt_ilbc:
                                current->audioCodecs.push_back({e_codec_ilbc, 20, ptByte});
                                break;
                            default:
                                if (pt >= kFirstDynamicPayload) {
                                    // Its codec is named by an rtpmap line; until then it holds
                                    // its place in the peer's order.
                                    current->audioCodecs.push_back({kUnknownCodec, 20, ptByte});
                                }
                                break;
                        }
                    } else if (kind == e_media_video && number) {
                        if (pt == e_pt_h263) {
                            // These are placeholders: H.263 as CIF at 150 and MPEG-4 as QCIF at
                            // 150, until fmtp lines refine them.
                            current->videoFormats.push_back({e_video_h263, e_size_cif, 150});
                        } else if (pt == 98 || pt == 99) {
                            current->videoFormats.push_back({e_video_mpeg4, e_size_qcif, 150});
                        }
                    }
                }
                break;
            }
            case 'a':
                DecodeAttribute(body, current);
                break;
            default:
                break;
        }
    }
    if (current != nullptr) {
        DropUnknownFormats(*current);
    }
    return 0;
}

void CSdp::DecodeAttribute(std::string_view attribute, CMediaDes* current) {
    if (attribute.empty()) {
        return;
    }
    // Each name below is tried only for attributes that begin with its letter.
    const char first = SipText::Lower(attribute[0]);
    // Attributes before the first m-line set session state; after it, they set the current
    // description's state.
    int* direction = current != nullptr ? &current->direction : &sessionDirection;
    // Direction names must match exactly, including case, unlike the prefixed names below, which
    // ignore case.
    if (attribute == "sendonly") {
        *direction = e_dir_sendonly;
    } else if (attribute == "recvonly") {
        *direction = e_dir_recvonly;
    } else if (attribute == "sendrecv") {
        *direction = e_dir_sendrecv;
    } else if (attribute == "inactive") {
        // RFC 3264 hold: neither side sends.
        *direction = e_dir_inactive;
    } else if ((first == 'p' && SipText::StartsWithNoCase(attribute, "ptime:")) ||
               (first == 'x' && SipText::StartsWithNoCase(attribute, "X-mptime:"))) {
        std::uint64_t ms;
        const std::string_view value = attribute.substr(attribute.find(':') + 1);
        // Only media-level values count, read as the leading number after ':', so "ptime:30" gives
        // 30. Only the G.711 entries already in the list at this line take the new packet time.
        if (current != nullptr && SipText::ParseLeadingUnsigned(value, 5, 10000, ms) && ms != 0) {
            current->statedPacketTime = static_cast<int>(ms);
            for (AudioCodecEntry& c : current->audioCodecs) {
                if (c.mask == e_codec_pcmu || c.mask == e_codec_pcma) {
                    c.packetTime = static_cast<int>(ms);
                }
            }
        }
    } else if (first == 'r' && SipText::StartsWithNoCase(attribute, "rtpmap:")) {
        std::string_view rest = attribute.substr(7);
        std::uint64_t pt;
        if (!SipText::ParseUnsigned(NextWord(rest), 3, 127, pt)) {
            return;
        }
        const std::string_view encoding = SipText::TrimBlanks(rest);
        AudioCodecEntry* listed = nullptr;
        if (current != nullptr && current->kind == e_media_audio) {
            for (AudioCodecEntry& c : current->audioCodecs) {
                // Finds the m-line entry with this number, passing over entries that have already
                // become telephone-event.
                if (c.payloadType == pt && c.mask != e_codec_telephone_event) {
                    listed = &c;
                    break;
                }
            }
        }
        if (SipText::StartsWithNoCase(encoding, "telephone-event")) {
            // The last telephone-event rtpmap in the body, at session or media level, decides
            // telephoneEventPayload.
            telephoneEventPayload = static_cast<int>(pt);
            if (listed != nullptr) {
                *listed = {e_codec_telephone_event, 0, static_cast<std::uint8_t>(pt)};
            } else if (current != nullptr) {
                // A telephone-event that the m-line did not list is still appended to the current
                // description.
                current->audioCodecs.push_back({e_codec_telephone_event, 0, static_cast<std::uint8_t>(pt)});
            }
        } else if (listed != nullptr && pt >= kFirstDynamicPayload) {
            // A dynamic payload type is whatever codec its rtpmap names (126 is not always iLBC).
            listed->mask = DynamicCodecMask(encoding);
        }
    } else if (first == 'f' && SipText::StartsWithNoCase(attribute, "fmtp:")) {
        std::string_view rest = attribute.substr(5);
        std::uint64_t pt;
        // An fmtp line at session level, or with a bad payload number, is ignored.
        if (current == nullptr || !SipText::ParseUnsigned(NextWord(rest), 3, 127, pt)) {
            return;
        }
        if (pt == e_pt_h263) {
            ParseH263Sizes(rest, *current);
        } else if (pt == 98 || pt == 99) {
            std::string_view level;
            std::string_view params = rest;
            const std::size_t at = SipText::FindNoCase(params, "profile-level-id=");
            if (at == std::string_view::npos) {
                return;
            }
            // 17 is the length of "profile-level-id=". For example,
            // "profile-level-id=34;config=..." reads 34 and sets CIF, 1 sets QCIF, and any other
            // id leaves the size unchanged.
            level = params.substr(at + 17);
            std::uint64_t id;
            if (!SipText::ParseLeadingUnsigned(level, 5, 99999, id)) {
                return;
            }
            for (VideoCodecEntry& f : current->videoFormats) {
                // Only the first MPEG-4 entry is changed.
                if (f.codec == e_video_mpeg4) {
                    if (id == 1) {
                        f.pictureSize = e_size_qcif;
                    } else if (id == 34) {
                        f.pictureSize = e_size_cif;
                    }
                    break;
                }
            }
        }
    } else if (first == 'x' && SipText::StartsWithNoCase(attribute, "X-SBC-Session")) {
        if (current != nullptr) {
            current->sbcSession = true;
        }
    } else if (first == 'a' && SipText::StartsWithNoCase(attribute, "alt: public ")) {
        std::uint32_t address;
        std::uint16_t port;
        if (current != nullptr && ParseAlt(attribute.substr(12), address, port)) {
            current->publicAddress = address;
            current->publicPort = port;
            const std::uint32_t ownPublic = LocalAddresses().publicAddress;
            // Both addresses are in host byte order. With no own public address set (0), no
            // description is ever marked.
            current->sameAddress = ownPublic != 0 && address == ownPublic;
        }
    } else if (first == 'a' && SipText::StartsWithNoCase(attribute, "alt: private ")) {
        std::uint32_t address;
        std::uint16_t port;
        // The private alt line records the address and port but is not compared against our own
        // addresses.
        if (current != nullptr && ParseAlt(attribute.substr(13), address, port)) {
            current->privateAddress = address;
            current->privatePort = port;
        }
    }
}
