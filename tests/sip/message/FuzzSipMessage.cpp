// libFuzzer target: any datagram through the SIP decoder, the field decoders and the encoder.
#include <cstddef>
#include <cstdint>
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
    return 0;
}
