// Fuzz target: what the user agent does with a received datagram before its handlers run: the
// unscrambling, the masked trace, the codec's decode and the adapter's readings of the records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sip/message/CSipMessage.h"
#include "sip/stack/SipDigest.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipWireScramble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string text = SipWireScramble(0x85).UnscrambleIncoming(in);
    (void)MaskDigestResponses(text);
    CSipMessage m;
    std::string work = text;
    if (work.empty() || m.Decode(work.data(), static_cast<int>(work.size())) != 0) {
        return 0;
    }
    m.DecodeFields();
    (void)SipMessageAdapter::BodyText(text, m);
    (void)m.recordRoute.Entries();
    (void)m.from.ValueWithoutTag();
    (void)SipMessageAdapter::ListsOption(m.require.value.View(), "100rel");
    DigestChallenge c;
    (void)DigestChallengeFromRecord(m.wwwAuthen, c);
    // A response built from it: every line kept, then encoded.
    CSipMessage out;
    out.startLine.kind = SipResponseKind(400);
    out.startLine.statusCode = 400;
    out.from = m.from;
    out.from.raw = true;
    out.to = m.to;
    out.to.raw = true;
    out.cseq = m.cseq;
    out.cseq.raw = true;
    out.callId = m.callId;
    out.via = m.via;
    out.via.raw = true;
    out.recordRoute = m.recordRoute;
    out.recordRoute.raw = true;
    out.SetMaskA(SipBit(e_hA_record_route));
    static char buffer[CSipMessage::kMaxSend];
    (void)out.Encode(buffer, sizeof buffer);
    return 0;
}
