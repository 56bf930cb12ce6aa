// A private PulseAudio daemon for tests: one null sink whose monitor is the default source, on a
// unix socket in a temporary folder. While it runs, PULSE_SERVER points this process at it.
#pragma once

#include <chrono>
#include <string>

#include "tests/support/PeerProcess.h"

namespace testsupport {

class PulseDaemon {
public:
    PulseDaemon() = default;
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // Starts the daemon from a configuration template whose "@SOCKET@" is replaced with the
    // socket's path, and waits (up to `timeout`) for the socket. False when pulseaudio cannot
    // start; Log() tells why.
    bool Start(const std::string& configTemplate,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void Stop();
    std::string Log() const { return process_.Log(); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    PeerProcess process_;
    bool serverSet_ = false;
};

}  // namespace testsupport
