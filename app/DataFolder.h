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

// The downloaded advert pictures' folder, "ad_pics" in the data folder, created private (an
// existing one is made private too). Empty when it cannot be made.
std::string GetAdvertFolder();

// Start-up care of the data folder: removes the temporary copies of our files that a run killed
// in the middle of a save left behind (they may hold the enciphered credentials), and takes away
// other users' access to our files, in the data folder and its advert folder. Files of other
// names are not touched: the folder may be one the user named.
void TidyDataFolder(const std::string& dataFolder);
