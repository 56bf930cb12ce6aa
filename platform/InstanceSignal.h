// How a second start reaches the running instance: a local (unix) stream socket beside the
// instance lock, in the user's private runtime folder, which only the user's own processes may
// use. A connection is the request "show yourself"; nothing is read from it.
#pragma once

#include <string>

namespace platform {

// <runtime folder>/<name>.sock
std::string InstanceSocketPath(const std::string& name);

// The running instance's side.
class InstanceListener {
public:
    InstanceListener() = default;
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // Listens on the socket of `name`, replacing a socket file an ended instance left. Only the
    // holder of the instance lock of the same name may call it. False when it cannot listen.
    bool Listen(const std::string& name);
    // The descriptor to watch for readability; -1 when not listening.
    int Fd() const { return fd_; }
    // Accepts every waiting connection without blocking; returns how many came from processes of
    // this user (others are closed unanswered).
    int TakeRequests();
    // Stops listening and removes the socket file.
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

// The second start's side: asks the instance listening on `name` to show itself. False when
// nothing listens there.
bool SignalRunningInstance(const std::string& name);

}  // namespace platform
