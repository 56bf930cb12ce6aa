// libFuzzer target: any datagram through the SIP decoder, the field decoders and the encoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

// The header lines of an encoded message (start line included), in order, and its body. An SDP
// body (and its length) is left out when it was written from the descriptions read.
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
    if (size > static_cast<std::size_t>(CSipMessage::kMaxReceived)) {
        return 0;  // the stack refuses longer messages before they reach the codec
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    static CSipMessage message;  // reused, as the receive path reuses its message
    if (message.Decode(text.data(), static_cast<int>(size)) != 0) {
        return 0;
    }
    message.DecodeFields();
    static char out[CSipMessage::kMaxSend];
    static char out2[CSipMessage::kMaxSend];
    const std::uint32_t length = SipBit(e_hA_content_length);
    // Written as it came (every line and the body), the message reads back the same and is
    // written again byte for byte: nothing was dropped or altered by the first pass.
    const int n = message.Encode(out, sizeof out);
    if (n > 0) {
        std::string work(out, static_cast<std::size_t>(n));
        CSipMessage again;
        if (again.Decode(work.data(), n) != 0) {
            __builtin_trap();
        }
        again.DecodeFields();
        const int m = again.Encode(out2, sizeof out2);
        if (m != n || std::memcmp(out, out2, static_cast<std::size_t>(n)) != 0 ||
            (again.MaskA() | length) != (message.MaskA() | length) || again.MaskB() != message.MaskB()) {
            __builtin_trap();
        }
    }
    // The SDP replaced by this side's form of what was read: the header lines stay as they came
    // and the new body reads back into the same lines again.
    if (message.HasSdp()) {
        message.sdp.SetDescriptions(message.sdp.parsedDescriptions);
        const int k = message.Encode(out, sizeof out);
        if (k > 0) {
            const std::string written(out, static_cast<std::size_t>(k));
            std::string work = written;
            CSipMessage again;
            if (again.Decode(work.data(), k) != 0) {
                __builtin_trap();
            }
            again.DecodeFields();
            again.sdp.SetDescriptions(again.sdp.parsedDescriptions);
            const int m = again.Encode(out2, sizeof out2);
            if (m > 0 &&
                ((again.MaskA() | length) != (message.MaskA() | length) || again.MaskB() != message.MaskB() ||
                 Lines(written, true) != Lines(std::string(out2, static_cast<std::size_t>(m)), true))) {
                __builtin_trap();
            }
        }
    }
    message.Encode(out, sizeof out, true);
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
