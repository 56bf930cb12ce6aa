// The per-user folders of the XDG base-directory and user-dirs conventions.
#pragma once

#include <string>

namespace platform {

// $HOME (or the password database's home folder).
std::string HomeFolder();
// The XDG documents folder: XDG_DOCUMENTS_DIR from the environment or user-dirs.dirs,
// else ~/Documents. Empty when no home folder can be found.
std::string DocumentsFolder();
// $XDG_CONFIG_HOME or ~/.config.
std::string ConfigFolder();
// $XDG_RUNTIME_DIR, else a private folder under /tmp made for this user (mode 0700).
std::string RuntimeFolder();
// Creates a folder (and its parents) with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace platform
