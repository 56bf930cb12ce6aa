// Any "Addr" file must read as records or as a clear error, never crash or over-allocate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "im/session/IMContactCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<IMContact> records;
    std::string error;
    const bool ok =
        DecodeContactCache(std::string_view(reinterpret_cast<const char*>(data), size), records, error);
    if (!ok && error.empty()) {
        __builtin_trap();
    }
    return 0;
}
