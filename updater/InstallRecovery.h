// Finishing or undoing an install whose commit was cut short (a kill, a power loss, a logout),
// so that the program folder holds all the old release or all the new one.
//
//   record in the folder? ──no──> remove what killed updaters left (staged, kept old, drafts)
//        │ yes
//        v
//   a link, another user's, damaged, in no known form ──> refused: the record set aside (see below)
//        │ whole
//        v
//   every file new in place or staged whole? ──yes──> forward: rename each staged file over its
//        │ no                                           target
//        v
//   every replaced file still kept? ──yes──> back: rename each kept old file over its target,
//        │ no                                   remove each target that was added
//        v
//   refused: neither can be done
//
// After forward or back the record is removed, then the kept old files or staged new ones. Each
// step leaves the folder in a state that a second recovery, after a kill during this one, takes
// the same way. With no record left, the updater's new image that an install put beside the
// updater is put over it (the hand-back that the main program's start with "/p" would have done).
//
// A refused record is set aside as kUnsettledRecordName, with every file it names left where it
// is: nothing tells which target a staged or kept file belongs to (their names are random), nor
// which targets the install added, so the folder cannot be settled without it. The start that
// sets a record aside has the user told that the folder holds an unfinished update; later starts
// find no record and only log it. The record's name is free again, so a later update can install
// a whole release over the folder; when an install is complete the set-aside record goes, and the
// next start removes the files it named.
//
// Whoever recovers must be the only updater running: both programs hold the updater's presence
// lock exclusively while they do it.
#pragma once

#include "updater/InstallRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace updater {

// Called after each step that changes the folder; false stops right there, as a kill would.
// Tests use it to cut a commit or a recovery short; it is empty otherwise.
using StepProbe = std::function<bool()>;

struct RecoveryResult {
    enum class Kind {
        nothing,         // no record: no commit was cut short
        finished,        // the new release is complete in the folder
        rolledBack,      // the old release is back in the folder
        refused,         // the record cannot be trusted or followed; only the record was set aside
        failed,          // a step failed; the record stays for the next start
        stopped,         // the probe stopped it
        updaterRunning,  // another updater runs: its files are its own
    };
    Kind kind = Kind::nothing;
    std::string detail;                // why refused or failed
    std::vector<std::string> changed;  // the targets whose file was replaced, added or removed
    // A record that no start can follow was found (and set aside when the folder allows): the
    // user is to be told that the folder holds an unfinished update (texts::kUnsettledUpdate).
    bool tellUser = false;
    // A record set aside earlier is still there: the folder holds an unfinished update.
    bool unsettled = false;
    bool handedBack = false;  // the updater's new image was put over the updater
};

// The lock every running updater holds shared, in the user's runtime folder.
std::string UpdaterPresenceLockPath();

// With the presence lock held exclusively: follows a record left in the program folder.
RecoveryResult RecoverInterruptedInstall(const std::string& programFolder, const StepProbe& probe = {});

// With the presence lock held exclusively and no record in the folder, set aside or not: removes
// the updater's files that killed updaters left in the program folder (staged new files, kept old
// ones, record drafts, probes, the hand-back's copies), only this user's regular files and kept
// links, no link followed. Returns how many went.
std::size_t RemoveProgramFolderLeftovers(const std::string& programFolder);

// With the presence lock held exclusively: RecoverInterruptedInstall, RemoveProgramFolderLeftovers,
// then the hand-back of an updater image left in a folder that holds no unfinished update.
RecoveryResult SettleProgramFolder(const std::string& programFolder);

// The start of the main program: when no updater runs, takes the presence lock exclusively and
// settles the folder (SettleProgramFolder); otherwise does nothing (updaterRunning).
RecoveryResult RecoverProgramFolder(const std::string& programFolder, const std::string& presenceLockPath);

// One line for a log about what a recovery did; empty for nothing.
std::string DescribeRecovery(const RecoveryResult& result);

// The two ends of a commit whose record is in place, shared by the installer and the recovery.
// Until one of them is done the record stays, and a later recovery takes the same way.
enum class CommitEnd { done, stopped, failed };
// Back: every kept old file over its target, every added target removed, then the record and the
// staged files go. `changed` collects the targets put back or removed; `error` says what failed.
CommitEnd RollBackCommit(int folderFd, const std::vector<InstallRecordEntry>& entries, const StepProbe& probe,
                         std::vector<std::string>& changed, std::string& error);
// Done: the record goes (the new release is final; so does a record set aside earlier), then the
// kept old files and staged leftovers.
CommitEnd CloseCommit(int folderFd, const std::vector<InstallRecordEntry>& entries, const StepProbe& probe,
                      std::string& error);

}  // namespace updater
