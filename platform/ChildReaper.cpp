// One owned thread that reaps adopted children through their pidfds.
#include "platform/ChildReaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

int OpenPidFd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

// Setting stop_ under the lock and then waking the thread makes Run return at its next check
// without waiting for any child; the pidfds of children still listed are closed only after the
// join, once no poll can use them.
ChildReaper::~ChildReaper() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    if (thread_.joinable()) {
        Wake();
        thread_.join();
    }
    for (const Child& c : children_) {
        ::close(c.pidfd);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

// The eventfd and the thread are made by the first adoption, under the lock, so a reaper that
// never adopts opens nothing; once stop_ is set, no child is added.
bool ChildReaper::Adopt(pid_t pid, ExitReport onExit) {
    const int pidfd = OpenPidFd(pid);
    if (pidfd < 0) {
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (stop_) {
        ::close(pidfd);
        return false;
    }
    if (!thread_.joinable()) {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            ::close(pidfd);
            return false;
        }
        thread_ = std::thread(&ChildReaper::Run, this);
    }
    children_.push_back(Child{pid, pidfd, std::move(onExit)});
    // Wakes the poll in progress so that Run rebuilds its list with the new pidfd; without it the
    // child would not be watched until some other wake-up.
    Wake();
    return true;
}

int ChildReaper::Pending() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(children_.size());
}

// Adds one to the eventfd counter; a failed write is ignored, since the wake descriptor stays
// readable whenever its counter is not zero.
void ChildReaper::Wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

// Each round copies the descriptors under the lock and polls without it, so Adopt is never blocked
// by a waiting poll.
void ChildReaper::Run() {
    std::vector<pollfd> fds;
    while (true) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_) {
                return;
            }
            // Slot 0 is always the wake descriptor; the children follow in list order.
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            for (const Child& c : children_) {
                fds.push_back(pollfd{c.pidfd, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;  // EINTR
        }
        // Reading the eventfd resets its counter to zero, so the next poll blocks again instead of
        // returning at once.
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        // Every listed child is tried with WNOHANG, not only those whose pidfd was readable, so a
        // child is never missed.
        std::vector<std::pair<ExitReport, int>> ended;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (auto it = children_.begin(); it != children_.end();) {
                int status = 0;
                // A readable pidfd means the child ended; WNOHANG keeps a spurious wake-up
                // harmless. ECHILD: somebody else collected it already (nothing to report).
                const pid_t reaped = ::waitpid(it->pid, &status, WNOHANG);
                if (reaped == it->pid || (reaped < 0 && errno == ECHILD)) {
                    if (reaped == it->pid && it->onExit) {
                        ended.emplace_back(std::move(it->onExit), status);
                    }
                    ::close(it->pidfd);
                    it = children_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Outside the lock: a report may adopt another child.
        for (auto& [report, status] : ended) {
            report(status);
        }
    }
}
