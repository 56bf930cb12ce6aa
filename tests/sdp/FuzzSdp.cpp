// libFuzzer target: any text through the SDP parser, then the parsed descriptions encoded as ours.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdp/CSdp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSdp sdp;
    if (sdp.Decode(std::string_view(reinterpret_cast<const char*>(data), size)) != 0) {
        return 0;
    }
    sdp.SetDescriptions(sdp.parsedDescriptions);
    char out[2048];
    sdp.Encode(out, sizeof out);
    return 0;
}
