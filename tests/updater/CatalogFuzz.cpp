// Fuzz target: the release catalog as the updater reads it (signature split, then the XML).
#include "updater/CatalogSignature.h"
#include "updater/ReleaseCatalog.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    updater::SignedCatalog split = updater::SplitCatalogSignature(text);
    updater::CatalogResult result = updater::ParseReleaseCatalog(split.body);
    if (result.status == updater::CatalogStatus::ok) {
        for (const updater::CatalogEntry& entry : result.catalog.files) {
            if (!updater::IsPlainSegment(entry.name))
                __builtin_trap();
        }
    }
    return 0;
}
