// The download folder: a fresh folder in the temporary folder that tells by a mark that it is ours.
//
// The temporary folder is shared with everything else the user runs, and "Xxx" with six letters
// or digits is a name anyone may choose. So a folder counts as a download folder only by the mark
// written into it the moment it is made, and a file in it counts as ours only when the mark names
// it, recorded before the file is created. What the mark does not name was not written by us.
#pragma once

#include <string>

namespace updater {

// The mark's name inside a download folder.
inline constexpr const char* kDownloadMarkName = ".mendfast-download";

// A download folder's name is this and the six letters or digits mkdtemp fills in.
inline constexpr const char* kDownloadFolderPrefix = "Xxx";

// Makes a new download folder (mode 0700) in `tempRoot` with its mark. Returns its path, or empty
// when it could not be made; nothing is left behind then.
std::string MakeDownloadFolder(const std::string& tempRoot);

// Records in the mark of `folder` that `name` is downloaded there; call before the file is
// created. False when the mark cannot take it (no trusted mark, a name that is not plain).
bool RecordDownload(const std::string& folder, const std::string& name);

// Removes a download folder holding only its mark and files of ours the mark names. Anything else
// keeps the whole folder: a folder without a mark of ours, a mark that is a link or not the user's
// regular file, a file the mark does not name (the user's, put there later), a link, a subfolder.
// Nothing is followed through a link: the files are removed through the folder's own descriptor.
bool RemoveDownloadFolder(const std::string& folder);

}  // namespace updater
