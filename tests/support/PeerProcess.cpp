// Test support implementation over fork/exec and plain sockets.
#include "tests/support/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

// mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700; it throws on
// failure, so a constructed TempDir always has its folder.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillo-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = tmpl;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind silently.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool WaitForTcpPort(const std::string& address, int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket is made on each attempt and the probe connection is closed at once, so the
        // server sees a connect followed by a close.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (ok) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitForUdpPort(const std::string& address, int port, std::chrono::milliseconds timeout) {
    in_addr wanted{};
    if (::inet_pton(AF_INET, address.c_str(), &wanted) != 1) {
        return false;
    }
    // The table prints each local address as its raw 32-bit value and the port in host order.
    char exact[16];
    char any[16];
    std::snprintf(exact, sizeof exact, "%08X:%04X", wanted.s_addr, static_cast<unsigned>(port));
    std::snprintf(any, sizeof any, "%08X:%04X", 0u, static_cast<unsigned>(port));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The table is read at least once, so a zero timeout still reports a socket already bound.
    for (;;) {
        std::istringstream table(ReadTextFile("/proc/net/udp"));
        std::string line;
        std::getline(table, line);  // the column titles
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            if (local == exact || local == any) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool WaitForStunAnswer(const std::string& address, int port, std::chrono::milliseconds timeout) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A 200 ms receive timeout makes each round resend the request, so a request lost while the
    // server is starting is retried until the deadline.
    const timeval wait{0, 200 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // A Binding Request without attributes: type 1, length 0, a 16-byte transaction id.
    unsigned char request[20] = {0x00, 0x01, 0x00, 0x00};
    for (int i = 4; i < 20; ++i) {
        // The transaction id is a fixed pattern; only a reply that echoes it counts.
        request[i] = static_cast<unsigned char>(0x51 + i);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
        unsigned char reply[1500];
        // On a timeout recv returns -1, which fails the n >= 20 test and starts another round.
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        // A Binding Response (0x0101) that carries our transaction id.
        answered =
            n >= 20 && reply[0] == 0x01 && reply[1] == 0x01 && std::memcmp(reply + 4, request + 4, 16) == 0;
    }
    ::close(fd);
    return answered;
}

// Truncates any existing file; the flushed stream's state is false if opening or writing failed.
bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// A missing or unreadable file gives an empty string, the same as an empty file.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH it searches the usual system folders.
    std::stringstream dirs(path ? path : "/usr/bin:/bin:/usr/sbin:/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    // Servers such as kamailio and turnserver live in sbin, which a test's PATH may lack.
    for (const char* dir : {"/usr/sbin", "/sbin"}) {
        if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

PeerProcess::~PeerProcess() {
    Stop();
}

bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile,
                        const std::map<std::string, std::string>& env, const std::string& workDir) {
    // Refuses an empty argv, and a second Start while a child is still tracked.
    if (argv.empty() || pid_ > 0) {
        return false;
    }
    logFile_ = logFile;
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        // The log is truncated with mode 0600; if it cannot be opened, the child keeps the test's
        // stdout and stderr.
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        // Stdin comes from /dev/null so the server never reads the test's input.
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::close(devnull);
        }
        for (const auto& [key, value] : env) {
            ::setenv(key.c_str(), value.c_str(), 1);
        }
        // sbin is appended, matching HaveProgram, so servers installed there are found by execvp.
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        ::setenv("PATH", (path + ":/usr/sbin:/sbin").c_str(), 1);
        // Exit code 126 means the folder could not be entered and 127 means the program could not
        // be run; Wait reports both as exit codes.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    // group_ equals the pid because the child leads its own group.
    pid_ = child;
    group_ = child;
    status_ = -1;
    return true;
}

// Polls every 20 ms. A timeout returns -1 but keeps pid_, so Stop can still end the process; a
// death by signal also gives -1, but clears pid_.
int PeerProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool PeerProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // A child found ended is reaped here and its exit code kept for Wait.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

void PeerProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) {
        // Reaped already (Wait, Running): what is left of its group still holds the group's
        // number, unless a new process has taken it since.
        if (group_ > 0 && ::access(("/proc/" + std::to_string(group_)).c_str(), F_OK) != 0) {
            ::kill(-group_, SIGKILL);
        }
        group_ = -1;
        return;
    }
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    // The leader is left unreaped until its group is killed: until then no other process can take
    // its number, which is the group's. A worker that blocks TERM outlives a leader that ended.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // WNOWAIT only observes the leader's exit without reaping it; si_pid stays 0 while the leader
    // still runs.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Blocks until the killed leader is reaped, which frees its number only now.
    if (::waitpid(pid_, &status, 0) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Both are cleared, so a second Stop or the destructor does nothing.
    pid_ = -1;
    group_ = -1;
}

}  // namespace testsupport
