// A private PulseAudio daemon with a null sink, started and stopped by a test.
#include "tests/support/PulseDaemon.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace testsupport {

namespace {

// True once something listens on the unix socket at `path`.
bool Accepts(const std::string& path) {
    sockaddr_un address{};
    // A path that does not fit sun_path together with its terminating NUL could never be reached,
    // so it counts as not listening.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    // The size check above leaves room to copy the NUL as well.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A successful connect means a listener exists; the probe connection is closed right away
    // either way.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

PulseDaemon::~PulseDaemon() {
    Stop();
}

bool PulseDaemon::Start(const std::string& configTemplate, std::chrono::milliseconds timeout) {
    const std::string socket = dir_.File("native");
    std::string config = ReadTextFile(configTemplate);
    const auto at = config.find("@SOCKET@");
    // Only the first "@SOCKET@" is replaced; 8 is that placeholder's length. A template without it
    // fails before pulseaudio is launched.
    if (at == std::string::npos || !WriteTextFile(dir_.File("default.pa"), config.replace(at, 8, socket))) {
        return false;
    }
    ::mkdir(dir_.File("xdg").c_str(), 0700);
    if (!process_.Start({"pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n", "-F",
                         dir_.File("default.pa"), "--use-pid-file=false", "--log-target=stderr"},
                        dir_.File("pulse.log"),
                        {{"XDG_RUNTIME_DIR", dir_.File("xdg")}, {"HOME", dir_.path()}})) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms, and gives up early once the daemon has exited instead of waiting out the
    // timeout.
    while (!Accepts(socket)) {
        if (!process_.Running() || std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // Recorded so that Stop, which the destructor also calls, unsets PULSE_SERVER only after a
    // Start that set it.
    serverSet_ = true;
    return true;
}

void PulseDaemon::Stop() {
    if (serverSet_) {
        ::unsetenv("PULSE_SERVER");
        serverSet_ = false;
    }
    process_.Stop();
}

}  // namespace testsupport
