// The desktop's opener, its children collected by one reaper for the process.
#include "platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

#include "platform/ChildReaper.h"

extern char** environ;

namespace platform {

namespace {

std::mutex& ReportLock() {
    static std::mutex lock;
    return lock;
}

DesktopOpenFailure& Report() {
    static DesktopOpenFailure report;
    return report;
}

// The report is copied under the lock and called outside it, so a report that sets a new one does
// not deadlock, and a replacement cannot destroy the function while it runs.
void ReportFailure(const std::string& target) {
    DesktopOpenFailure report;
    {
        std::lock_guard<std::mutex> hold(ReportLock());
        report = Report();
    }
    if (report) {
        report(target);
    }
}

// One reaper for the whole process, made by the first opening that spawns.
ChildReaper& Reaper() {
    static ChildReaper reaper;
    return reaper;
}

}  // namespace

void SetDesktopOpenFailureReport(DesktopOpenFailure report) {
    std::lock_guard<std::mutex> hold(ReportLock());
    Report() = std::move(report);
}

bool IsDesktopOpenFailure(int waitStatus, std::chrono::steady_clock::duration ranFor) {
    const bool failed = !WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0;
    return failed && ranFor < kDesktopOpenReportWindow;
}

bool OpenOnDesktop(const std::string& target, const std::string& program) {
    std::string name = program;
    std::string argument = target;
    // posix_spawnp needs mutable strings, hence the copies; the target is passed as the only
    // argument.
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (target.empty() || posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv, environ) != 0) {
        ReportFailure(target);
        return false;
    }
    // Taken after the spawn; the exit report compares the time since then with the window: an exit
    // with status 3 after 2 s is reported, the same after 20 s is not.
    const auto started = std::chrono::steady_clock::now();
    Reaper().Adopt(pid, [target, started](int status) {
        if (IsDesktopOpenFailure(status, std::chrono::steady_clock::now() - started)) {
            ReportFailure(target);
        }
    });
    return true;
}

}  // namespace platform
