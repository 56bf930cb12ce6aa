// libFuzzer target: any datagram through the SIP decoder, the field decoders and the encoder.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sip/message/CSipMessage.h"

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
    message.Encode(out, sizeof out);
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
