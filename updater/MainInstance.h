// Finding and ending the running main program through its single-instance lock: an flock held
// on a lock file whose text starts with the holder's process id in decimal.
//
// The holder is ended only when it is the main program of this program folder (its
// /proc/<pid>/exe is that file) and runs as this user; it is addressed through a pidfd, so a
// recycled process id can never be hit.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>

namespace updater {

// The lock file of the main program's single-instance marker "Quillo_Ex".
std::string MainInstanceLockPath();

// True while some process holds the lock (the file exists and cannot be locked).
bool InstanceLockHeld(const std::string& lockPath);
// The process id written in the lock file.
std::optional<pid_t> InstanceLockPid(const std::string& lockPath);
// Polls until the lock is free; true when it is free before the time-out.
bool WaitForInstanceLockFree(const std::string& lockPath, std::chrono::milliseconds timeout);

enum class EndMainResult {
    notRunning,  // nobody holds the lock
    ended,       // the holder was the main program and has let go of the lock
    notOurs,     // the holder is another program or another user's: left alone
    failed,      // it could not be signalled or did not end in time
};

// Ends the holder of `lockPath` when it runs `programPath` as this user: SIGTERM, then SIGKILL
// after `grace`, each followed by waiting up to `grace` for the lock to be let go.
EndMainResult EndMainProgram(const std::string& lockPath, const std::string& programPath,
                             std::chrono::milliseconds grace);

}  // namespace updater
