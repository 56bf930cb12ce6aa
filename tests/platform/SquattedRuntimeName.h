// The fixed name in /tmp that a runtime folder without a login session once had
// ("/tmp/quillo-runtime-<uid>"), and what another user can put there or take away at any moment.
// Tests play that user to make sure no lock of the program follows what is there. They play in a
// /tmp of their own (a fresh tmpfs in a mount namespace of a child process), so that they neither
// touch the machine's /tmp nor meet each other there.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/ForkedChild.h"
#include "tests/support/PeerProcess.h"

namespace testsupport {

inline constexpr uid_t kOtherUser = 65534;  // nobody

inline std::string SquattedRuntimeName() {
    return "/tmp/quillo-runtime-" + std::to_string(::getuid());
}

struct SquatShape {
    const char* id;  // a test name suffix
    const char* label;
    bool needsRoot;  // only root can make a folder that another user owns
    // Puts the shape at `name`; `elsewhere` is a free path a link may lead to.
    std::function<bool(const std::string& name, const std::string& elsewhere)> make;
};

// How a row is named in a test's output.
inline void PrintTo(const SquatShape& shape, std::ostream* out) {
    *out << shape.label;
}

inline bool MakeFolderWithMode(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), mode) == 0;
}

inline bool MakeOtherUsersFolder(const std::string& path, mode_t mode) {
    return MakeFolderWithMode(path, mode) && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

inline const std::vector<SquatShape>& SquatShapes() {
    static const std::vector<SquatShape> shapes = {
        {"Missing", "missing", false, [](const std::string&, const std::string&) { return true; }},
        {"OwnPrivateFolder", "the user's own, 0700", false,
         [](const std::string& name, const std::string&) { return MakeFolderWithMode(name, 0700); }},
        {"OtherUsersPrivateFolder", "another user's, 0700", true,
         [](const std::string& name, const std::string&) { return MakeOtherUsersFolder(name, 0700); }},
        {"OtherUsersOpenFolder", "another user's, 0755", true,
         [](const std::string& name, const std::string&) { return MakeOtherUsersFolder(name, 0755); }},
        {"OwnOpenFolder", "the user's own, 0755", false,
         [](const std::string& name, const std::string&) { return MakeFolderWithMode(name, 0755); }},
        {"LinkToAPrivateFolder", "a link to a private folder of the user's", false,
         [](const std::string& name, const std::string& elsewhere) {
             return MakeFolderWithMode(elsewhere, 0700) && ::symlink(elsewhere.c_str(), name.c_str()) == 0;
         }},
        {"File", "a file", false,
         [](const std::string& name, const std::string&) { return WriteTextFile(name, ""); }},
        {"Fifo", "a FIFO", false,
         [](const std::string& name, const std::string&) { return ::mkfifo(name.c_str(), 0600) == 0; }},
    };
    return shapes;
}

// Removes what is at `path` (a link itself, not what it leads to).
inline void RemoveAll(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Why `shape` cannot be played by this test process (empty: it can).
inline std::string WhySquatCannotBePlayed(const SquatShape& shape) {
    if (shape.needsRoot && ::geteuid() != 0) {
        return std::string(
                   "not checked: only root can make a folder that another user owns; run the tests "
                   "as root to check the row \"") +
               shape.label + "\"";
    }
    return {};
}

namespace detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Gives this process a /tmp of its own; empty, or why not.
inline std::string EnterPrivateTmp() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace: ") + std::strerror(errno);
        }
    } else {
        // A user namespace in which this user stays who it is, and may mount.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no user namespace: ") + std::strerror(errno);
        }
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return std::string("cannot map the user: ") + std::strerror(errno);
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        return std::string("cannot mount a /tmp of its own: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace detail

// Runs `scenario` in a child process with a /tmp of its own and returns what it reported; the
// scenario's processes are its own children. `skipped` says why when no such /tmp can be had.
inline std::string PlayInPrivateTmp(const std::function<std::string()>& scenario, std::string& skipped) {
    ForkedChild world([&](const ForkedChild::Report& report) {
        const std::string why = detail::EnterPrivateTmp();
        report(why.empty() ? "played\n" + scenario() : "skipped\n" + why);
    });
    const std::string& text = world.Text();
    if (text.rfind("skipped\n", 0) == 0) {
        skipped = "not checked: " + text.substr(8);
        return {};
    }
    if (text.rfind("played\n", 0) == 0) {
        return text.substr(7);
    }
    return "the scenario's process ended without a word";
}

}  // namespace testsupport
