// Fuzzes the INI reader: any bytes parse, and what is written back reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto records = Ini::ParseRecords(text);
    const std::string written = Ini::FormatRecords(records);
    if (Ini::ParseRecords(written) != records) {
        std::abort();  // a save would change the file's meaning
    }
    auto changed = records;
    if (Ini::SetStringIn(changed, "city", "x", "SETTINGS") &&
        Ini::GetStringIn(Ini::ParseRecords(Ini::FormatRecords(changed)), "city", "SETTINGS", "") != "x") {
        std::abort();
    }
    return 0;
}
