// Real SIP peers for tests: config recipes filled in, processes started, readiness polled.
#include "tests/support/SipPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/media/AudioAnalysis.h"

namespace testsupport {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLoopback = 0x7F000001;

// True when the file is a WAVE whose RIFF size matches its length: the writer has closed it
// (until then the size fields stay as they were written at the start).
bool WaveIsClosed(const std::string& path) {
    const std::string bytes = ReadTextFile(path);
    // Anything shorter than a 44-byte header, or not starting with "RIFF", is not yet a usable
    // WAVE.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) {
        return false;
    }
    uint32_t riffSize = 0;
    std::memcpy(&riffSize, bytes.data() + 4, 4);
    // The RIFF size excludes the tag and the size field themselves: a closed 1044-byte file holds
    // 1036 here.
    return riffSize == bytes.size() - 8;
}

}  // namespace

std::string PeerRecipe(const std::string& name) {
    return std::string(QUILLO_SOURCE_DIR) + "/tests/peers/" + name;
}

std::string FillTemplate(std::string text, const TemplateValues& values) {
    for (const auto& [key, value] : values) {
        // The search resumes after the inserted value, so a value that contains its own key is not
        // expanded again. Keys apply in list order, so a later key is also replaced inside values
        // inserted earlier.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// Stops at the first missing program; an empty list yields true.
bool HavePrograms(std::initializer_list<const char*> programs) {
    for (const char* program : programs) {
        if (!HaveProgram(program)) {
            return false;
        }
    }
    return true;
}

bool WaitForFileText(const std::string& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The file is read again each round, so the text is checked at least once even with a zero
        // timeout.
        if (ReadTextFile(file).find(text) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

bool WaitWhileRunning(PeerProcess& process, const std::function<bool()>& ready,
                      std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // `ready` is tested before the process state, so a condition that only became true after
        // the process ended still yields false. Any time `ready` itself takes, such as a 200 ms
        // SIP probe, adds to each round.
        if (ready()) {
            return process.Running();
        }
        if (!process.Running() || std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

bool WaitForSipAnswer(int port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Binding to port 0 lets the kernel pick a free local port; getsockname reads it back for the
    // Via header, so the answer comes back to this socket.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(kLoopback);
    // A minimal OPTIONS request; any reply at all counts, and its status is not parsed.
    const std::string ping =
        "OPTIONS sip:127.0.0.1:" + std::to_string(port) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) +
        ";branch=z9hG4bKprobe\r\nFrom: <sip:probe@127.0.0.1>;tag=p\r\nTo: <sip:127.0.0.1>\r\n"
        "Call-ID: probe@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
        "Content-Length: 0\r\n\r\n";
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The request is sent again after each 200 ms poll without an answer, so a 200 ms timeout
    // allows about one attempt.
    while (!answered && std::chrono::steady_clock::now() < until) {
        ::sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[2048];
            answered = ::recv(fd, buffer, sizeof buffer, 0) > 0;
        }
    }
    ::close(fd);
    return answered;
}

// ------------------------------------------------------------------ kamailio

bool KamailioServer::Start(const std::string& configTemplate, const TemplateValues& extra) {
    // The recipes listen on UDP only (listen=udp:...), so only the UDP side needs to be free.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // Every attempt picks a fresh port, and the template is filled and written again with it.
        port_ = FreePort(kUdpPort);
        TemplateValues values = {{"@ADDR@", "127.0.0.1"}, {"@PORT@", std::to_string(port_)}};
        values.insert(values.end(), extra.begin(), extra.end());
        const std::string cfg = dir_.File("kamailio.cfg");
        // A port of zero or less means no free port was found; that is not retried.
        if (port_ <= 0 || !WriteTextFile(cfg, FillTemplate(ReadTextFile(configTemplate), values))) {
            return false;
        }
        ::mkdir(dir_.File("run").c_str(), 0700);
        if (!proc_.Start({"kamailio", "-f", cfg, "-DD", "-E", "-Y", dir_.File("run"), "-P",
                          dir_.File("run/k.pid"), "-m", "64", "-M", "8"},
                         dir_.File("kamailio.log"))) {
            return false;
        }
        // Ready means kamailio answers SIP on the chosen port, not just that the process is alive.
        if (WaitWhileRunning(
                proc_, [this] { return WaitForSipAnswer(port_, 200ms); }, kPeerStartTimeout)) {
            return true;
        }
        // A program that took the port since it was chosen ends kamailio at once: another port.
        proc_.Stop();
        // Only a port taken meanwhile earns another attempt; any other failure ends Start at once.
        if (!SaysAddressInUse(proc_.Log())) {
            return false;
        }
    }
    // Reached when every attempt lost its port to another program.
    return false;
}

// ------------------------------------------------------------------ sipp

SippPeer::SippPeer() : port_(FreePort(kUdpPort)) {}

// argv arrives by value so the fixed options can be appended. sipp runs with dir_ as its working
// directory and writes its output to sipp.log there.
bool SippPeer::Start(std::vector<std::string> argv) {
    argv.insert(argv.end(), {"-i", "127.0.0.1", "-p", std::to_string(port_), "-m", "1", "-nostdin",
                             "-timeout", "30", "-trace_err", "-error_file", dir_.File("sipp.err")});
    return proc_.Start(argv, dir_.File("sipp.log"), {}, dir_.path());
}

bool SippPeer::StartUas(const std::string& scenario, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv = {"sipp", "-sf", scenario};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // sipp ends at once when it cannot bind its port; waiting on would only find someone else's.
    return Start(argv) &&
           WaitWhileRunning(
               proc_, [this] { return WaitForUdpPort("127.0.0.1", port_, 0ms); }, kPeerStartTimeout);
}

bool SippPeer::StartUac(const std::string& scenario, const std::string& target,
                        const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv = {"sipp", target, "-sf", scenario};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // No readiness wait here; the caller learns the outcome from Wait.
    return Start(argv);
}

std::string SippPeer::Log() const {
    // The error file is appended after the process output, so one string shows both.
    return proc_.Log() + ReadTextFile(dir_.File("sipp.err"));
}

// ------------------------------------------------------------------ baresip

bool BaresipPeer::Start(const BaresipAccount& account) {
    // The 30-second tone file is written once and shared by all start attempts.
    if (!audiotest::WriteToneWav(dir_.File("tone.wav"), account.toneHz, 30.0)) {
        return false;
    }
    ::mkdir(DumpFolder().c_str(), 0700);
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // A failed Launch means no ports or unwritable files, so it is not retried.
        if (!Launch(account)) {
            return false;
        }
        // Ready once it has opened its transports; it ends at once when one of its ports is taken.
        if (WaitWhileRunning(
                proc_,
                [this] {
                    // The whole log is read again in each polling round.
                    return ReadTextFile(proc_.logFile()).find("baresip is ready") != std::string::npos;
                },
                kPeerStartTimeout)) {
            return true;
        }
        proc_.Stop();
        // As with kamailio, only a port conflict leads to another attempt on new ports.
        if (!SaysAddressInUse(proc_.Log())) {
            return false;
        }
    }
    return false;
}

bool BaresipPeer::Launch(const BaresipAccount& account) {
    // Three fresh ports per launch; the RTP range below takes rtp and rtp + 1.
    const int sip = FreePort(kSipPhonePort);
    const int rtp = FreePort(kRtpPort);
    // Kept in the member because Command connects to it later.
    controlPort_ = FreePort(kTcpPort);
    if (sip <= 0 || rtp <= 0 || controlPort_ <= 0) {
        return false;
    }
    std::string config = FillTemplate(ReadTextFile(PeerRecipe("baresip/config.in")),
                                      {{"@SIP@", "127.0.0.1:" + std::to_string(sip)},
                                       {"@RTP_LO@", std::to_string(rtp)},
                                       {"@RTP_HI@", std::to_string(rtp + 1)},
                                       {"@WAV@", dir_.File("tone.wav")},
                                       {"@NAME@", account.user}});
    // What this phone hears is dumped as WAVE files, so a test can check the tone.
    config += "snd_path " + DumpFolder() + "\nmodule sndfile.so\n";
    // A control port, so that a test can tell it when to act instead of guessing how long it takes.
    config += "ctrl_tcp_listen 127.0.0.1:" + std::to_string(controlPort_) + "\nmodule_app ctrl_tcp.so\n";
    const std::string accounts =
        FillTemplate(ReadTextFile(PeerRecipe("baresip/accounts.in")),
                     {{"@USER@", account.user},
                      {"@REGISTRAR@", "127.0.0.1:" + std::to_string(account.registrarPort)},
                      {"@PASSWORD@", account.password},
                      {"@ANSWERMODE@", account.autoAnswer ? "auto" : "manual"}});
    if (!WriteTextFile(dir_.File("config"), config) || !WriteTextFile(dir_.File("accounts"), accounts)) {
        return false;
    }
    // "-f" points baresip at dir_, where config and accounts were just written.
    std::vector<std::string> argv = {"baresip", "-f", dir_.path()};
    argv.insert(argv.end(), account.extraArgs.begin(), account.extraArgs.end());
    // baresip wants a stdin; PeerProcess gives it /dev/null.
    return proc_.Start(argv, dir_.File("baresip.log"));
}

bool BaresipPeer::Command(const std::string& command, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The deadline is taken first, so waiting for the port and the exchange together stay within
    // `timeout`.
    if (controlPort_ <= 0 || !WaitForTcpPort("127.0.0.1", controlPort_, timeout)) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(controlPort_));
    to.sin_addr.s_addr = htonl(kLoopback);
    // Its protocol: one JSON object per netstring ("<length>:<json>,"), answered the same way.
    const std::string json = "{\"command\":\"" + command + "\",\"params\":\"\",\"token\":\"test\"}";
    // Framed as a netstring: a 50-byte JSON body goes out as "50:" followed by the body and ",".
    const std::string request = std::to_string(json.size()) + ":" + json + ",";
    bool done =
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string reply;
    // The reply may come in several pieces, so chunks are collected until the response marker
    // appears.
    while (done && reply.find("\"response\":true") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        char buffer[2048];
        ssize_t n = 0;
        // The loop fails when the deadline has passed, poll times out, or recv sees the connection
        // closed or an error.
        done = left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0 &&
               (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;
        if (done) {
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // Success needs both a complete response and an ok flag in it.
    return done && reply.find("\"ok\":true") != std::string::npos;
}

bool BaresipPeer::WaitForReceivedAudio(std::vector<int16_t>& pcm, int& rate,
                                       std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::string dump;
        if (DIR* d = ::opendir(DumpFolder().c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                // Only names ending in "-dec.wav", the 8-character suffix, count. If several
                // match, the last one readdir lists wins.
                if (name.size() > 8 && name.compare(name.size() - 8, 8, "-dec.wav") == 0) {
                    dump = DumpFolder() + "/" + name;
                }
            }
            ::closedir(d);
        }
        // A dump that is still being written fails WaveIsClosed, so it is polled again until
        // closed or until the timeout.
        if (!dump.empty() && WaveIsClosed(dump)) {
            // A dump that is closed but unreadable returns false at once, without further polling.
            return audiotest::ReadWav(dump, pcm, rate);
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace testsupport
