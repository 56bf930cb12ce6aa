// Installing verified files over the program folder all together or not at all.
//
//   staged ──(every copy written beside its target)──> committing ──(every rename done)──> installed
//     │ a copy fails                                      │ a rename fails, or cancel
//     v                                                   v
//   nothing changed (staged copies removed)           rolled back (old files renamed back)
//
// Old files are kept as hard links (or copies) beside their targets until every rename succeeded.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <string>
#include <vector>

namespace updater {

struct InstallItem {
    std::string source;  // verified file in the download folder
    std::string target;  // path in the program folder
    mode_t mode = 0644;  // permission bits of the installed file
};

struct InstallResult {
    enum class Kind { installed, failed, cancelled };
    Kind kind = Kind::failed;
    std::string failedTarget;
    std::string error;
};

InstallResult InstallAtomically(const std::vector<InstallItem>& items, const std::atomic<bool>& cancel);

// Copies a file to a new path with the given mode, flushing it to disk. False on any failure
// (the partial copy is removed).
bool CopyFileFlushed(const std::string& source, const std::string& target, mode_t mode, std::string& error);

// True when a file can be created in the folder (tried, then removed).
bool FolderIsWritable(const std::string& folder);

}  // namespace updater
