// Serving a release folder as `quillo-release make` writes it: "releaseCatalog" (signed) and the
// files under <PackageLink>/. The catalog's bytes are served unchanged, so its signature holds.
#pragma once

#include <string>

#include "tools/opsim/SimState.h"

namespace opsim {

// Reads DIR/releaseCatalog and every file it lists from DIR/<PackageLink>/ into `release`.
// Returns an empty text on success, else what is wrong (`release` is then unchanged). A catalog
// without a signature line is served too; `warning` then says so.
std::string LoadReleaseFolder(const std::string& dir, SimRelease& release, std::string& warning);

// Makes `catalog` the catalog served; when it reads as a release catalog, its version, package
// link and description become what the version query announces.
void AdoptCatalog(const std::string& catalog, SimRelease& release);

}  // namespace opsim
