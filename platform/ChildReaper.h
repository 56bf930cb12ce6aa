// Collects the exit status of child processes that nobody waits for (a browser opener, the
// updater), on one thread that its owner joins.
//
// The thread starts with the first child and waits on every adopted child's pidfd and on a
// wake-up descriptor at once, so destruction never waits for a child: the thread is woken and
// joined, and children still running then are left to the system (they are reaped by init once
// this process has ended).
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ChildReaper {
public:
    ChildReaper() = default;
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Called on the reaper's thread with the wait status of a child that ended (never for one
    // still running when the reaper goes).
    using ExitReport = std::function<void(int status)>;

    // The child is reaped when it ends (and its end reported). False when it cannot be watched
    // (then nothing waits for it).
    bool Adopt(pid_t pid, ExitReport onExit = {});
    // Children adopted that have not been reaped yet.
    int Pending() const;

private:
    struct Child {
        pid_t pid;
        int pidfd;
        ExitReport onExit;
    };
    void Run();
    void Wake() const;

    mutable std::mutex lock_;
    std::vector<Child> children_;
    bool stop_ = false;
    int wakeFd_ = -1;  // an eventfd, made with the thread
    std::thread thread_;
};
