// The private folder where the dial panel's sounds are written for the player while the program
// runs ("quillo-sounds-XXXXXX" in the runtime folder). The player removes it at exit; a crash
// leaves it behind, so the next start, once it knows it is the only instance, clears those.
#pragma once

#include <cstddef>
#include <string>

inline constexpr const char* kSoundFolderPrefix = "quillo-sounds-";

// XDG_RUNTIME_DIR, or /tmp when it is not set.
std::string SoundFolderParent();
// mkdtemp pattern of a new sound folder in `parent`.
std::string SoundFolderPattern(const std::string& parent);
// Removes every sound folder in `parent` that belongs to this user, with the files in it (only
// regular files; a folder holding anything else is left). Returns the number removed.
std::size_t RemoveLeftSoundFolders(const std::string& parent);
