// The data folder: "sys data" in the product folder "QUILLO" in the user's documents folder,
// or QUILLO_DATA_DIR when set. Settings, logs, call history and the IM cache live there.
#pragma once

#include <string>

inline constexpr const char* kProductFolderName = "QUILLO";
inline constexpr const char* kDataFolderName = "sys data";
inline constexpr const char* kAdPicsFolderName = "ad_pics";

// The user's documents folder; empty when it cannot be found.
std::string GetMyDocumentsPath();

// The data folder path, creating the folders on the way (private to the user). A failed creation
// is not reported: later opens in the folder fail on their own.
std::string GetDataFolder();
