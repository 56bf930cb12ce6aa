// Fuzzes the settings loader over any file contents, and the credential forms it reads.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Common/TextConversion.h"
#include "app/Ini.h"
#include "app/PreferenceSetting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Over a path that is never written: nothing here saves.
    static PreferenceSetting settings("/dev/null");
    settings.LoadFromRecords(Ini::ParseRecords(text));
    // Whatever was read is stored so that it reads back the same (up to the 48-byte limit).
    for (const std::string* credential : {&settings.CellPhone, &settings.UserName, &settings.Password}) {
        const std::string stored = settings.EncipherCredential(*credential);
        if (settings.DecipherCredential(stored) != TruncateToGbkBytes(*credential, 48)) {
            std::abort();
        }
    }
    std::vector<IniRecord> records = Ini::ParseRecords(text);
    settings.StoreInto(records);
    PreferenceSetting reloaded = settings;
    reloaded.LoadFromRecords(Ini::ParseRecords(Ini::FormatRecords(records)));
    if (reloaded.T1 != settings.T1 || reloaded.AutoRun != settings.AutoRun) {
        std::abort();
    }
    return 0;
}
