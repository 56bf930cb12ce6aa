// The record of an install's commit: written and flushed into the program folder before the first
// file is replaced and removed after the last, it lets the next start finish the install or undo
// it when the updater was killed in between.
//
// Text, one entry a line, every name a plain name in the program folder:
//   mendfast commit 1
//   <size> <sha256 hex> <staged name> <backup name or -> <target name>
//   ...
//   end <sha256 hex of every byte before this line>
// The target comes last, so it may hold blanks. The closing digest tells a whole record from a
// damaged one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The record's name in the program folder.
inline constexpr const char* kInstallRecordName = ".mendfast-commit";
// What the updater writes into the program folder: staged new files, kept old ones, the record
// while it is written, and the probe of whether the folder is writable. Each is this prefix and
// the six letters or digits mkstemp fills in.
inline constexpr const char* kStagedPrefix = ".mendfast-new.";
inline constexpr const char* kBackupPrefix = ".mendfast-old.";
inline constexpr const char* kRecordDraftPrefix = ".mendfast-commit.";
inline constexpr const char* kProbePrefix = ".mendfast-probe.";
// The main program's copy of the updater's new image, before it is renamed over the updater.
inline constexpr const char* kHandBackPrefix = ".mendfast.";
// A record that no start can follow, set aside under this name once the user has been told that
// the folder holds an unfinished update; it goes when a later install makes a release whole.
inline constexpr const char* kUnsettledRecordName = ".mendfast-unsettled";

struct InstallRecordEntry {
    std::string target;  // the file being replaced or added
    std::string staged;  // the complete new file beside it
    std::string backup;  // a second name of the file replaced; empty when the target is new
    std::uint64_t size = 0;
    std::string sha256;  // of the new file, 64 lower-case hex digits
};

// True for a name made of `prefix` and six letters or digits.
bool HasUniqueTail(std::string_view name, std::string_view prefix);

// The record's text; empty when an entry cannot be recorded (a name that is not a plain name of
// the folder, or one of the updater's own names as a target).
std::string FormatInstallRecord(const std::vector<InstallRecordEntry>& entries);

// Reads a record; false with the reason in `problem` for anything that is not a whole record of
// plain, distinct names in the updater's forms.
bool ParseInstallRecord(std::string_view text, std::vector<InstallRecordEntry>& entries,
                        std::string& problem);

}  // namespace updater
