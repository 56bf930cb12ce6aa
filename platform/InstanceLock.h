// The single-instance marker: an exclusive flock on a lock file in the user's runtime folder.
//
// The kernel drops the lock when the holding process ends in any way, so a crash never leaves a
// stale marker behind. Another process (the updater) can test whether the lock is held.
#pragma once

#include <string>

namespace platform {

// The lock file used for a marker name: <runtime folder>/<name>.lock; empty without a runtime folder.
std::string InstanceLockPath(const std::string& name);

class InstanceLock {
public:
    enum class Result {
        acquired,       // this process holds the marker now
        heldElsewhere,  // another process (or another open of the file) holds it
        failed,         // the lock file could not be opened or locked (errno tells why)
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the marker without waiting. A lock already held by this object is kept.
    Result Acquire(const std::string& name);
    // Gives the marker up (the process end does the same).
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The process id the holder wrote into the lock file when it took the marker; -1 when there is
// none. Only meaningful while IsInstanceLockHeld() is true.
long ReadInstanceLockPid(const std::string& name);
long ReadLockFilePid(const std::string& lockPath);

// True when some process holds the marker. Never takes it for longer than the test itself.
bool IsInstanceLockHeld(const std::string& name);
bool IsLockFileHeld(const std::string& lockPath);

}  // namespace platform
