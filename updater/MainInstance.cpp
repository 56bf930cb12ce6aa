// The single-instance lock seen from the updater, and ending its holder safely.
#include "updater/MainInstance.h"

#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace updater {
namespace {

// Returns a pidfd for the process, or -1 with errno set when the kernel refuses, for example when
// the process no longer exists.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
// The signal goes through the pidfd, so it can reach only the process that was opened. Returns 0
// on success, or -1 with errno set.
int PidfdSignal(int fd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string ExecutableOf(pid_t pid) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool RunsAsThisUser(pid_t pid) {
    struct stat info {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

std::string MainInstanceLockPath() {
    return platform::InstanceLockPath("Quillo_Ex");
}

bool InstanceLockHeld(const std::string& lockPath) {
    return platform::IsLockFileHeld(lockPath);
}

std::optional<pid_t> InstanceLockPid(const std::string& lockPath) {
    const long pid = platform::ReadLockFilePid(lockPath);
    // Ids of 1 and below are refused, so process 1 is never addressed.
    if (pid <= 1) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// Polls every 25 ms. With a zero time-out the lock is looked at once, and that single look is the
// result.
bool WaitForInstanceLockFree(const std::string& lockPath, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (!InstanceLockHeld(lockPath)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

EndMainResult EndMainProgram(const std::string& lockPath, const std::string& programPath,
                             std::chrono::milliseconds grace) {
    if (!InstanceLockHeld(lockPath)) {
        return EndMainResult::notRunning;
    }
    auto pid = InstanceLockPid(lockPath);
    if (!pid) {
        return EndMainResult::notOurs;
    }
    int pidfd = PidfdOpen(*pid);
    if (pidfd < 0) {
        // Gone between the two looks: the lock tells the truth.
        return WaitForInstanceLockFree(lockPath, grace) ? EndMainResult::ended : EndMainResult::failed;
    }
    // Checked after the pidfd is open: the pidfd names this very process from now on.
    const std::string expected = RealPath(programPath);
    // When the program file cannot be resolved, the expected path is empty and the holder counts
    // as not ours, so nothing is signalled.
    const bool ours = !expected.empty() && ExecutableOf(*pid) == expected && RunsAsThisUser(*pid);
    EndMainResult result = EndMainResult::notOurs;
    if (ours) {
        result = EndMainResult::failed;
        // SIGTERM goes first, and SIGKILL only if the lock is still held after a full grace. With
        // a 2000 ms grace, the holder is waited for about 4 s at most.
        for (int sig : {SIGTERM, SIGKILL}) {
            // ESRCH means the process is already gone, so the lock is still waited for. Any other
            // signalling error ends the attempt with failed.
            if (PidfdSignal(pidfd, sig) != 0 && errno != ESRCH) {
                break;
            }
            if (WaitForInstanceLockFree(lockPath, grace)) {
                result = EndMainResult::ended;
                break;
            }
        }
    }
    ::close(pidfd);
    // By this point the pidfd is closed whatever the outcome. The result stays notOurs when the
    // checks failed, and failed when neither signal freed the lock.
    return result;
}

}  // namespace updater
