// CPU time of processes and of this process, for the per-second call cost measurements.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace callbench {

// User + system CPU seconds of this process.
inline double SelfCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of this process (each one a thread going to sleep).
inline long SelfWakeups() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// A "Name:   value kB" field of /proc/<pid>/status (or of one of its threads), as a number; -1
// when it is missing.
inline long StatusField(const std::string& statusPath, const std::string& name) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// Resident set size of a process in MiB ("self" for this one).
inline double RssMiB(const std::string& pid = "self") {
    return static_cast<double>(StatusField("/proc/" + pid + "/status", "VmRSS")) / 1024.0;
}

// Voluntary context switches summed over a process's live threads: how often they went to
// sleep to wait for something, i.e. their wake-ups.
inline long ProcessWakeups(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    long total = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            total +=
                std::max(0L, StatusField(tasks + "/" + entry->d_name + "/status", "voluntary_ctxt_switches"));
        }
    }
    ::closedir(dir);
    return total;
}

// User + system CPU seconds of another process, from /proc/<pid>/stat; -1 when it is gone.
inline double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return -1;
    }
    // Fields after the parenthesised command name; utime and stime are fields 14 and 15.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stod(field);
        } else if (i == 15) {
            stime = std::stod(field);
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace callbench
