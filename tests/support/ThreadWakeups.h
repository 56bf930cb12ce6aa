// How often a thread of this process has gone to sleep and been woken, by the thread's name:
// the kernel's count of its voluntary context switches. An engine thread that sleeps until it
// has work adds next to nothing while idle; one with a periodic tick adds one per tick.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace testsupport {

// The voluntary context switches of the first live thread named `name` (at most 15
// characters), or -1 when there is none.
inline long ThreadWakeups(const std::string& name) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        return -1;
    }
    long found = -1;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm != name) {
            continue;
        }
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                found = std::stol(line.substr(line.find(':') + 1));
                break;
            }
        }
        if (found >= 0) {
            break;
        }
    }
    ::closedir(tasks);
    return found;
}

}  // namespace testsupport
