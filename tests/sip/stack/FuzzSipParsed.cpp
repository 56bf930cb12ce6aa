// Fuzz target: the user agent's decoding of received datagrams (and the trace masking).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sip/stack/SipDigest.h"
#include "sip/stack/SipParsed.h"
#include "sip/stack/SipWireScramble.h"

// Each input is first unscrambled with a fixed key and then parsed. The message accessors and the
// digest challenge parser run only when parsing succeeds, while the digest masking runs on every
// input; the function returns 0 either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string text = SipWireScramble(0x85).UnscrambleIncoming(in);
    std::string error;
    if (auto m = ParseSipMessage(text, error)) {
        (void)m->HasSdp();
        (void)m->RequiresOption("100rel");
        DigestChallenge c;
        ParseDigestChallenge(m->wwwAuthenticate, c);
    }
    (void)MaskDigestResponses(text);
    return 0;
}
