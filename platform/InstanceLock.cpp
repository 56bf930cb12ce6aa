// flock(2) locks belong to the open file description and vanish with the last descriptor.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/OwnFile.h"
#include "platform/XdgPaths.h"

namespace platform {

namespace {
constexpr int kLookRetries = 20;
constexpr useconds_t kLookRetryPauseUs = 5000;
}  // namespace

std::string InstanceLockPath(const std::string& name) {
    return RuntimeFile(name + ".lock");
}

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
    if (fd_ >= 0) {
        return Result::acquired;
    }
    const std::string path = InstanceLockPath(name);
    if (path.empty()) {
        return Result::failed;  // no runtime folder; errno tells why
    }
    // A lock name that leads to another file (a link) is replaced: the pid below is written into
    // the lock file, which must be ours.
    const int fd = OpenOwnFile(path, O_RDWR, 0600);
    if (fd < 0) {
        return Result::failed;
    }
    // Looking whether the lock is held takes it shared for a moment (flock has no query), so a
    // refusal is tried again for a little while: a look lets go within microseconds, a running
    // copy never does.
    int rc;
    for (int attempt = 0;; ++attempt) {
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0 || errno != EWOULDBLOCK || attempt == kLookRetries) {
            break;
        }
        ::usleep(kLookRetryPauseUs);
    }
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == EWOULDBLOCK ? Result::heldElsewhere : Result::failed;
    }
    // The holder's pid lets the updater end this very process (and no other) before installing.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    return Result::acquired;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);  // drops the lock
        fd_ = -1;
    }
}

long ReadInstanceLockPid(const std::string& name) {
    return ReadLockFilePid(InstanceLockPath(name));
}

long ReadLockFilePid(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return -1;
    }
    char buffer[32] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) {
        return -1;
    }
    long pid = 0;
    for (ssize_t i = 0; i < n && buffer[i] != '\n'; ++i) {
        if (buffer[i] < '0' || buffer[i] > '9' || pid > 100000000) {
            return -1;
        }
        pid = pid * 10 + (buffer[i] - '0');
    }
    return pid > 1 ? pid : -1;
}

bool IsInstanceLockHeld(const std::string& name) {
    return IsLockFileHeld(InstanceLockPath(name));
}

bool IsLockFileHeld(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;  // nobody ever made the file: nobody holds it
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace platform
