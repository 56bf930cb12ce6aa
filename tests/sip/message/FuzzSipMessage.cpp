// libFuzzer target: any datagram through the SIP decoder, the field decoders and the encoder.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

// The header lines of an encoded message (start line included), in order, and its body. An SDP
// body is left out: it is written from the descriptions read (as this side's SDP), not as it came.
std::vector<std::string> Lines(const std::string& message, bool sdpBody) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < message.size()) {
        if (sdpBody && message.compare(pos, 2, "\r\n") == 0) {
            break;
        }
        if (sdpBody && message.compare(pos, 16, "Content-Length: ") == 0) {
            pos = message.find("\r\n", pos) + 2;
            continue;
        }
        const std::size_t end = message.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(message.substr(pos));
            break;
        }
        out.push_back(message.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    static CSipMessage message;  // reused, as the receive path reuses its message
    if (message.Decode(text.data(), static_cast<int>(size)) != 0) {
        return 0;
    }
    message.DecodeFields();
    if (message.HasSdp()) {
        message.sdp.SetDescriptions(message.sdp.parsedDescriptions);
    }
    char out[CSipMessage::kMaxMessage];
    const int n = message.Encode(out, sizeof out);
    const std::string written = n > 0 ? std::string(out, static_cast<std::size_t>(n)) : std::string();
    message.Encode(out, sizeof out, true);
    // What the codec wrote is a message it reads, and read and written again it is the same,
    // line by line: every header (those with records, those without, repeated ones) and the
    // body come through a second pass unchanged, so nothing was dropped or altered in meaning
    // by the first.
    if (n > 0) {
        std::string work = written;
        CSipMessage again;
        if (again.Decode(work.data(), n) != 0) {
            __builtin_trap();
        }
        again.DecodeFields();
        if (again.HasSdp()) {
            again.sdp.SetDescriptions(again.sdp.parsedDescriptions);
        }
        const int m = again.Encode(out, sizeof out);
        // Content-Length is always written, whether the message had one or not; an SDP body (and
        // so its length) is written from the descriptions, as this side's SDP.
        const std::uint32_t length = SipBit(e_hA_content_length);
        const bool sdp = message.HasSdp();
        if (m <= 0 && sdp) {
            return 0;  // our SDP of what was read may be longer than the peer's
        }
        if (m <= 0 || (!sdp && m != n) || (again.MaskA() | length) != (message.MaskA() | length) ||
            again.MaskB() != message.MaskB() ||
            Lines(written, sdp) != Lines(std::string(out, static_cast<std::size_t>(m)), sdp)) {
            __builtin_trap();
        }
    }
    // A kept copy encodes the same way.
    CSipMessage copy;
    copy.Copy(message);
    copy.Encode(out, sizeof out);
    // What a user agent reads from a request and sends back in its response: dialog identities,
    // the route set, and every line kept raw.
    (void)message.from.ValueWithoutTag();
    (void)message.to.ValueWithoutTag();
    (void)message.recordRoute.Entries();
    for (SipHeader* h : {static_cast<SipHeader*>(&copy.via), static_cast<SipHeader*>(&copy.recordRoute),
                         static_cast<SipHeader*>(&copy.from), static_cast<SipHeader*>(&copy.contact)}) {
        h->raw = true;
    }
    copy.Encode(out, sizeof out);
    copy.Encode(out, sizeof out);
    return 0;
}
