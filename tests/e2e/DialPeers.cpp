// Real peers for the dial panel's end-to-end tests.
#include "tests/e2e/DialPeers.h"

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

namespace dialpeers {

using namespace std::chrono_literals;

// The templates for each peer's configuration and scenarios are read from the source tree's
// tests/peers directory, so QUILLO_SOURCE_DIR must be defined at build time.
const std::string kPeers = std::string(QUILLO_SOURCE_DIR) + "/tests/peers";

std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        // Each key is replaced everywhere, one key after another. The search resumes just past the
        // inserted value, so a value that contains its own key does not loop. For example,
        // "@P@:@P@" with {"@P@","5060"} becomes "5060:5060". A later key can still match text that
        // an earlier value inserted.
        for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + value.size())) {
            text.replace(p, key.size(), value);
        }
    }
    return text;
}

bool WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The whole file is reread every 50 ms until the text appears. A zero or negative timeout
    // returns false without reading.
    while (std::chrono::steady_clock::now() < until) {
        if (testsupport::ReadTextFile(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

namespace {

// True once something answers a SIP OPTIONS on 127.0.0.1:port.
bool SipAnswers(int port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(0x7f000001);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000001);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const std::string lp = std::to_string(ntohs(local.sin_port));
    const std::string ping =
        "OPTIONS sip:127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + lp +
        ";branch=z9hG4bKping\r\nFrom: <sip:probe@127.0.0.1>;tag=p\r\nTo: <sip:127.0.0.1>\r\n"
        "Call-ID: probe@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    bool ok = false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The OPTIONS is resent after each 200 ms wait without a reply. With a 10 s timeout that is
    // about 50 tries, and any datagram received counts as an answer; its content is not checked.
    while (!ok && std::chrono::steady_clock::now() < until) {
        ::sendto(fd, ping.data(), ping.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[2048];
            ok = ::recv(fd, buf, sizeof buf, 0) > 0;
        }
    }
    ::close(fd);
    return ok;
}

// The samples of a 16-bit PCM WAVE file (the first data chunk).
std::vector<int16_t> ReadWavPcm(const std::string& path) {
    const std::string bytes = testsupport::ReadTextFile(path);
    std::vector<int16_t> pcm;
    // Reading starts after the 12-byte RIFF/WAVE header and walks the chunks, each an id of 4
    // bytes and a size of 4 bytes followed by its body. A file with no data chunk yields an empty
    // vector.
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (bytes.compare(pos, 4, "data") == 0) {
            // The count is clamped to the bytes actually present. A data chunk declaring 16000
            // bytes with only 10000 left after its header gives 5000 samples.
            const size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
            pcm.resize(n);
            std::memcpy(pcm.data(), bytes.data() + pos + 8, n * 2);
            break;
        }
        pos += 8 + size;
    }
    return pcm;
}

}  // namespace

bool Kamailio::Start() {
    // Each start takes a fresh free UDP port, which is substituted into the config template
    // together with the loopback address.
    port_ = testsupport::FreeUdpPort();
    const std::string cfg = dir_.File("kamailio.cfg");
    testsupport::WriteTextFile(cfg, Fill(testsupport::ReadTextFile(kPeers + "/kamailio/kamailio.cfg.in"),
                                         {{"@ADDR@", "127.0.0.1"}, {"@PORT@", std::to_string(port_)}}));
    ::mkdir(dir_.File("run").c_str(), 0700);
    if (!proc_.Start({"kamailio", "-f", cfg, "-DD", "-E", "-Y", dir_.File("run"), "-P",
                      dir_.File("run/k.pid"), "-m", "64", "-M", "8"},
                     dir_.File("kamailio.log"))) {
        return false;
    }
    // Start succeeds only once kamailio answers SIP on its port, within 10 s, not merely when the
    // process is launched.
    return SipAnswers(port_, 10s);
}

bool Baresip::Start(const std::string& user, const std::string& password, int registrarPort, bool autoAnswer,
                    double toneHz, const std::vector<std::string>& extraArgs) {
    const int sip = testsupport::FreeUdpPortPair();
    // This is a port pair, so rtp and rtp + 1 bound the RTP range written into the config.
    const int rtp = testsupport::FreeUdpPortPair();
    // The 30 s tone file is what the phone sends in a call.
    audiotest::WriteToneWav(dir_.File("tone.wav"), toneHz, 30.0);
    ::mkdir(DumpFolder().c_str(), 0700);
    std::string config = Fill(testsupport::ReadTextFile(kPeers + "/baresip/config.in"),
                              {{"@SIP@", "127.0.0.1:" + std::to_string(sip)},
                               {"@RTP_LO@", std::to_string(rtp)},
                               {"@RTP_HI@", std::to_string(rtp + 1)},
                               {"@WAV@", dir_.File("tone.wav")},
                               {"@NAME@", user}});
    // What this phone hears is dumped as WAVE files, so the test can check the tone.
    config += "snd_path " + DumpFolder() + "\nmodule sndfile.so\n";
    testsupport::WriteTextFile(dir_.File("config"), config);
    testsupport::WriteTextFile(dir_.File("accounts"),
                               Fill(testsupport::ReadTextFile(kPeers + "/baresip/accounts.in"),
                                    {{"@USER@", user},
                                     {"@REGISTRAR@", "127.0.0.1:" + std::to_string(registrarPort)},
                                     {"@PASSWORD@", password},
                                     {"@ANSWERMODE@", autoAnswer ? "auto" : "manual"}}));
    // -f points baresip at the temp directory that holds the config and accounts just written.
    // extraArgs follow it, for example "-e" with a dial command.
    std::vector<std::string> argv = {"baresip", "-f", dir_.path()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return proc_.Start(argv, dir_.File("baresip.log"));
}

std::vector<int16_t> Baresip::ReceivedPcm() const {
    std::vector<int16_t> pcm;
    if (DIR* d = ::opendir(DumpFolder().c_str())) {
        // Only names containing "-dec.wav" count. If there are several, the one readdir lists last
        // wins, and readdir order is unspecified. A missing folder or no match gives an empty
        // vector.
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.find("-dec.wav") != std::string::npos) {
                pcm = ReadWavPcm(DumpFolder() + "/" + name);
            }
        }
        ::closedir(d);
    }
    return pcm;
}

bool Sipp::StartUas(const std::string& scenario) {
    port_ = testsupport::FreeUdpPort();
    // -m 1 makes sipp end after one call, so Wait can collect its exit.
    const bool ok = proc_.Start(
        {"sipp", "-sf", kPeers + "/sipp/" + scenario, "-i", "127.0.0.1", "-p", std::to_string(port_), "-m",
         "1", "-nostdin", "-timeout", "30", "-trace_err", "-error_file", dir_.File("sipp.err")},
        dir_.File("sipp.log"), {}, dir_.path());
    // A fixed pause gives sipp time to bind before the caller dials; nothing checks that it is
    // listening.
    std::this_thread::sleep_for(300ms);
    return ok;
}

std::string Sipp::Log() const {
    // The -error_file contents are appended so that scenario errors show with the process log.
    return proc_.Log() + testsupport::ReadTextFile(dir_.File("sipp.err"));
}

}  // namespace dialpeers
