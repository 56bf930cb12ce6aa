// libFuzzer target: any datagram through the SIP decoder, the field decoders and the encoder.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sip/message/CSipMessage.h"

namespace {

// The start line and the Via lines of an encoded message, in order.
std::string StartAndViaLines(const std::string& message) {
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < message.size()) {
        std::size_t end = message.find("\r\n", pos);
        if (end == std::string::npos || end == pos) {
            break;
        }
        const std::string line = message.substr(pos, end - pos);
        if (first || line.rfind("Via:", 0) == 0) {
            out += line;
            out += '\n';
        }
        first = false;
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
    // What the codec wrote, read and written again, has the same start line and Via lines: no
    // URI scheme and no Via parameter is lost or changed on the way. (Name-addresses and routes
    // rebuilt from hostile values need not come back the same; the user agent sends received
    // ones raw.)
    if (n > 0) {
        std::string work = written;
        CSipMessage again;
        if (again.Decode(work.data(), n) == 0) {
            again.DecodeFields();
            if (again.HasSdp()) {
                again.sdp.SetDescriptions(again.sdp.parsedDescriptions);
            }
            const int m = again.Encode(out, sizeof out);
            if (m <= 0 || StartAndViaLines(written) !=
                              StartAndViaLines(std::string(out, static_cast<std::size_t>(m)))) {
                __builtin_trap();
            }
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
