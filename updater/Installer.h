// Installing verified files over the program folder all together or not at all, also when the
// updater is killed on the way.
//
//   staging ──(a flushed copy beside each target, a second name for each old file)──> recorded
//      │ a copy fails, or cancel                          │ the record written, flushed, put in place
//      v                                                  v
//   nothing changed (staged and kept files removed)    committing ──(every rename done)──> installed
//                                                         │ a rename fails, or cancel     (record, then
//                                                         v                               kept files removed)
//                                                      rolled back (old files renamed back, record removed)
//
// A kill while committing leaves the record (see InstallRecord); the next start of either program
// follows it (see InstallRecovery), so the folder ends up all old or all new.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace updater {

struct InstallItem {
    std::string source;  // verified file in the download folder
    std::string target;  // path in the program folder; every item's target is in the same folder
    mode_t mode = 0644;  // permission bits of the installed file
};

struct InstallResult {
    // stopped: the probe cut the commit short; the folder is as a kill there leaves it.
    enum class Kind { installed, failed, cancelled, stopped };
    // What a failed or cancelled install left in the program folder.
    enum class Left {
        untouched,  // stopped before its commit: no file was replaced
        restored,   // every old file is back
        unsettled,  // the record stays: the next start finishes or undoes the install
        blocked,    // another commit's record is in the folder: nothing was replaced
    };
    Kind kind = Kind::failed;
    Left left = Left::untouched;
    std::string failedTarget;
    std::string error;
};

// Moments at which a commit may be cut short in tests, as a kill would cut it.
enum class CommitMoment {
    recordDrafted,  // staged and kept files made, the record written but not yet in place
    renamed,        // after each rename (the count of renames done is given)
    recordRemoved,  // the record removed, the kept old files not yet
};
// False stops the commit right there: nothing after it runs.
using CommitProbe = std::function<bool(CommitMoment moment, std::size_t renamed)>;

InstallResult InstallAtomically(const std::vector<InstallItem>& items, const std::atomic<bool>& cancel,
                                const CommitProbe& probe = {});

// Copies a file to a new path with the given mode, flushing it to disk. False on any failure
// (the partial copy is removed).
bool CopyFileFlushed(const std::string& source, const std::string& target, mode_t mode, std::string& error);

// True when a file can be created in the folder (tried, then removed).
bool FolderIsWritable(const std::string& folder);

}  // namespace updater
