// Loading a signed release folder into the simulator's release state.
#include "tools/opsim/ReleaseFolder.h"

#include "platform/AtomicFile.h"
#include "tools/opsim/SimCodec.h"
#include "updater/CatalogSignature.h"
#include "updater/ReleaseCatalog.h"

namespace opsim {

// The catalog is read, its signature split off, and its body parsed. The files are loaded into a
// copy of `release`, so every early return leaves the caller's state as it was.
std::string LoadReleaseFolder(const std::string& dir, SimRelease& release, std::string& warning) {
    warning.clear();
    const std::string catalogPath = dir + "/releaseCatalog";
    std::string catalog;
    if (!platform::ReadWholeFile(catalogPath, catalog)) {
        return "cannot read " + catalogPath;
    }
    // Only the body is parsed. AdoptCatalog later stores the full text, so the served bytes still
    // match their signature.
    const updater::SignedCatalog split = updater::SplitCatalogSignature(catalog);
    const updater::CatalogResult parsed = updater::ParseReleaseCatalog(split.body);
    if (parsed.status != updater::CatalogStatus::ok) {
        return catalogPath + ": " + parsed.problem;
    }
    if (!split.signature) {
        warning = catalogPath + " is not signed; the updater will refuse it";
    }
    // The copy keeps the other settings, but its file lists are cleared so files of an earlier
    // release do not linger.
    SimRelease loaded = release;
    loaded.fileBodies.clear();
    loaded.files.clear();
    for (const updater::CatalogEntry& entry : parsed.catalog.files) {
        // Names and the link are plain segments (checked by the parser): the path stays in DIR.
        const std::string path = dir + "/" + parsed.catalog.packageLink + "/" + entry.name;
        std::string bytes;
        if (!platform::ReadWholeFile(path, bytes)) {
            return "cannot read " + path + " (listed in the catalog)";
        }
        loaded.files.push_back(entry.name);
        // Keys are lowercased to match HandleGet's lowercased lookup: "Pkg/App.bin" is stored as
        // "pkg/app.bin".
        loaded.fileBodies[LowerAscii(parsed.catalog.packageLink + "/" + entry.name)] = std::move(bytes);
    }
    // The unsplit text is adopted, signature line included.
    AdoptCatalog(catalog, loaded);
    release = std::move(loaded);
    return {};
}

// The override is stored even when the catalog does not parse. In that case the version, link and
// description keep their previous values.
void AdoptCatalog(const std::string& catalog, SimRelease& release) {
    release.catalogOverride = catalog;
    const updater::CatalogResult parsed =
        updater::ParseReleaseCatalog(updater::SplitCatalogSignature(catalog).body);
    if (parsed.status == updater::CatalogStatus::ok) {
        release.version = parsed.catalog.version;
        release.packageLink = parsed.catalog.packageLink;
        release.description = parsed.catalog.description;
    }
}

}  // namespace opsim
