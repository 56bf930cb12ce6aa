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
// $XDG_CACHE_HOME or ~/.cache.
std::string CacheFolder();
// The folder of the user's locks and sockets: $XDG_RUNTIME_DIR when set; else "quillo-runtime" in
// the cache folder, made when missing and taken only when it is a private folder of this user's.
// Empty, with errno set, when there is none.
std::string RuntimeFolder();
// Makes `path` (mode 0700) when missing; true when it is then a folder of this user's with mode
// 0700 and not a symbolic link. Otherwise errno tells why (EPERM: someone else's, or open to others).
bool TakePrivateFolder(const std::string& path);
// <runtime folder>/<name>; empty, with errno set, when there is no runtime folder.
std::string RuntimeFile(const std::string& name);
// Creates a folder (and its parents) with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace platform
