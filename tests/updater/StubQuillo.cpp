// A stand-in for the main program in updater tests.
//
// Appends "<argv joined by blanks>|<current folder>" to $STUB_RECORD. Started with "/p FILE" it
// does the updater hand-back (FILE copied over ./mendfast, FILE deleted) and ends. Otherwise it
// takes the single-instance lock $XDG_RUNTIME_DIR/Quillo_Ex.lock, writes its pid into it, and
// waits for a signal; SIGTERM is recorded as "terminated" (ignored when $STUB_IGNORE_TERM is 1).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t g_terminated = 0;

void OnTerm(int) {
    g_terminated = 1;
}

void Record(const std::string& line) {
    const char* path = std::getenv("STUB_RECORD");
    if (path == nullptr)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool CopyOver(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (in == nullptr)
        return false;
    const std::string temp = std::string(to) + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    bool ok = std::fclose(out) == 0;
    ::chmod(temp.c_str(), 0755);
    return ok && std::rename(temp.c_str(), to) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += (i > 0 ? " " : "") + std::string(argv[i]);
    }
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        cwd[0] = '\0';
    Record(line + "|" + cwd);

    if (argc >= 3 && std::strcmp(argv[1], "/p") == 0) {
        Record(CopyOver(argv[2], "mendfast") ? "handed-back" : "hand-back-failed");
        std::remove(argv[2]);
        return 0;
    }

    // SIGTERM is held back until the stub waits for it: a test sends it as soon as the pid is in
    // the lock, and neither the default action (ending the stub unrecorded) nor a signal that
    // arrives between the check and the wait (sleeping through it) may win that race.
    const char* ignore = std::getenv("STUB_IGNORE_TERM");
    std::signal(SIGTERM, ignore != nullptr && std::strcmp(ignore, "1") == 0 ? SIG_IGN : OnTerm);
    sigset_t term;
    sigset_t waiting;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &waiting);
    sigdelset(&waiting, SIGTERM);

    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string lock = std::string(runtime != nullptr ? runtime : "/tmp") + "/Quillo_Ex.lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Like the program, a refusal is tried again briefly: the test's look at the lock takes it
    // shared for a moment.
    bool locked = false;
    for (int attempt = 0; fd >= 0 && !locked && attempt <= 20; ++attempt) {
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            ::usleep(5000);
    }
    if (!locked) {
        Record("lock-failed");
        return 3;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        Record("pid-write-failed");
    }
    Record("running");
    while (g_terminated == 0) {
        ::sigsuspend(&waiting);
    }
    Record("terminated");
    return 0;
}
