// The end of a test's server: nothing of its process group outlives its stop, also a worker that
// blocks TERM (as kamailio's may) behind a leader that ended; other processes are left alone.
#include "tests/support/PeerProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// A server that does $2, forks two workers blocking INT and TERM, writes their pids to $1 (then
// renames it to $1.done), then does $3.
constexpr const char* kServer = R"(
eval "$2"
for i in 1 2; do (trap '' INT TERM; exec sleep 300) & echo $! >>"$1"; done
mv "$1" "$1.done"
eval "$3"
)";

// The process's stat line, or nothing once it has gone: a process can end between the open and the
// read, which a stream reports by throwing.
std::string ReadProcStat(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// Of `pids`, those that have not ended (a zombie has); with `group`, also every process of that
// process group that has not ended.
std::set<pid_t> Running(const std::set<pid_t>& pids, pid_t group = 0) {
    std::set<pid_t> found;
    auto look = [&](pid_t pid) {
        const std::string text = ReadProcStat(pid);
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            return;
        }
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (state != "Z" && (group == 0 || pgrp == group)) {
            found.insert(pid);
        }
    };
    for (pid_t pid : pids) {
        look(pid);
    }
    if (group > 0) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") == std::string::npos) {
                look(static_cast<pid_t>(std::stoi(name)));
            }
        }
    }
    return found;
}

template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(PeerProcess, AStopLeavesNothingOfTheGroup) {
    struct Case {
        const char* label;
        const char* first;  // what the server does before it starts its workers
        const char* then;   // and once they run
        bool endedBefore;   // it ends by itself, seen by Running(), before the stop
    };
    const Case cases[] = {
        {"ends on TERM", "", "wait", false},
        {"blocks TERM until the grace period has passed", "trap '' TERM", "wait", false},
        {"has ended by itself", "", "exit 0", true},
    };
    // A process outside the server's group, as the test's own are.
    const pid_t bystander = ::fork();
    if (bystander == 0) {
        ::execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(bystander, 0);
    // Ended however the test ends: a process left behind would hold ctest's output pipe open.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{bystander};
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string pids = dir.File("workers-" + std::to_string(++n));
        PeerProcess server;
        ASSERT_TRUE(server.Start({"bash", "-c", kServer, "server", pids, c.first, c.then}, pids + ".log"));
        const pid_t group = server.pid();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pids + ".done"); }, 30s)) << server.Log();
        std::set<pid_t> workers;
        std::ifstream in(pids + ".done");
        for (pid_t pid = 0; in >> pid;) {
            workers.insert(pid);
        }
        ASSERT_EQ(workers.size(), 2u);
        if (c.endedBefore) {
            ASSERT_TRUE(WaitFor([&] { return !server.Running(); }, 30s));
        }
        ASSERT_EQ(Running(workers), workers);

        server.Stop(1000ms);
        std::set<pid_t> members = workers;
        members.insert(group);
        WaitFor([&] { return Running(members, group).empty(); }, 10s);
        const std::set<pid_t> left = Running(members, group);
        for (pid_t pid : left) {
            ::kill(pid, SIGKILL);
        }
        EXPECT_TRUE(left.empty()) << left.size() << " processes of the server's group outlived its stop";
        EXPECT_EQ(Running({bystander}), std::set<pid_t>{bystander})
            << "a process outside the group was ended";
    }
}

}  // namespace
}  // namespace testsupport
