// Fuzz target: "Hist.dat" bytes as the call history reads them, and the re-encoding of what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/dial/HistFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const HistDecodeResult r = DecodeHistFile(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string again = EncodeHistFile(r.records);
    const HistDecodeResult back = DecodeHistFile(again);
    if (!back.ok() || back.records.size() != r.records.size()) {
        __builtin_trap();
    }
    return 0;
}
