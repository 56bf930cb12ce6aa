// Test support: temporary folders, free loopback ports and real server processes that a test
// starts and is sure to stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FreePorts.h"

namespace testsupport {

// A private temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// True once something accepts TCP connections on address:port, false after the timeout.
bool WaitForTcpPort(const std::string& address, int port, std::chrono::milliseconds timeout);
// True once some process has a UDP socket bound to address:port (or to any address on that port),
// false after the timeout. Reads the kernel's socket table, so it sends nothing to the port.
bool WaitForUdpPort(const std::string& address, int port, std::chrono::milliseconds timeout);
// True once a STUN server on address:port answers a Binding Request, false after the timeout. A
// server that has bound its socket may still be starting its event loops; a client that asks then
// waits in vain (the program's NAT probe gives up after about a second of silence).
bool WaitForStunAnswer(const std::string& address, int port, std::chrono::milliseconds timeout);

// Writes text to a file (creating folders is the caller's job). Returns false on failure.
bool WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);

// True when an executable of that name is on PATH.
bool HaveProgram(const std::string& name);

// A child process with stdout and stderr sent to a log file, the leader of a process group of its
// own. Stopped on destruction: SIGTERM to the group, and once the leader ended or a grace period
// passed, SIGKILL to whatever is left of the group (also after the leader ended by itself).
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // argv[0] is looked up on PATH. `env` entries are added to (or override) the environment.
    bool Start(const std::vector<std::string>& argv, const std::string& logFile,
               const std::map<std::string, std::string>& env = {}, const std::string& workDir = {});
    // Waits for the process to end by itself; returns its exit code, or -1 on timeout / signal.
    int Wait(std::chrono::milliseconds timeout);
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    bool Running();
    pid_t pid() const { return pid_; }
    const std::string& logFile() const { return logFile_; }
    std::string Log() const { return ReadTextFile(logFile_); }

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;  // the process group it leads, kept after the leader is reaped
    int status_ = -1;
    std::string logFile_;
};

}  // namespace testsupport
