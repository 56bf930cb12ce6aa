// Real SIP peers for tests, each on free loopback ports from a recipe in tests/peers: kamailio as
// registrar and proxy, sipp running a scenario, baresip as a second phone. Each starts its process
// through PeerProcess, waits for a condition (never a fixed time) and stops it on destruction.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/PeerProcess.h"

namespace testsupport {

// How long a peer may take to come up; a sanitizer build on a busy two-core machine is slow.
inline constexpr std::chrono::seconds kPeerStartTimeout{20};
// How often a peer is started again on other ports when a port it was handed was taken meanwhile.
inline constexpr int kStartAttempts = 5;

using TemplateValues = std::vector<std::pair<std::string, std::string>>;

// The path of a recipe file under tests/peers, e.g. "sipp/uas_busy.xml".
std::string PeerRecipe(const std::string& name);
// The text with every occurrence of each key (such as "@PORT@") replaced by its value.
std::string FillTemplate(std::string text, const TemplateValues& values);
// True when every program is installed.
bool HavePrograms(std::initializer_list<const char*> programs);
// True once the file contains the text, false after the timeout.
bool WaitForFileText(const std::string& file, const std::string& text, std::chrono::milliseconds timeout);
// True once `ready` holds while the process still runs; false as soon as it has ended, or after
// the timeout.
bool WaitWhileRunning(PeerProcess& process, const std::function<bool()>& ready,
                      std::chrono::milliseconds timeout);
// True once something answers a SIP OPTIONS sent to 127.0.0.1:port.
bool WaitForSipAnswer(int port, std::chrono::milliseconds timeout);

// kamailio on a free UDP port of 127.0.0.1 (started again on another when the port is taken first).
class KamailioServer {
public:
    // Fills "@ADDR@" and "@PORT@" (and `extra`) into the config template; true once it answers.
    bool Start(const std::string& configTemplate = PeerRecipe("kamailio/kamailio.cfg.in"),
               const TemplateValues& extra = {});
    int port() const { return port_; }
    std::string Log() const { return proc_.Log(); }

private:
    TempDir dir_;
    PeerProcess proc_;
    int port_ = 0;
};

// sipp running one scenario once (-m 1) from a free UDP port of 127.0.0.1, chosen on construction
// so that the other side can be told it before sipp starts.
class SippPeer {
public:
    SippPeer();
    // A callee; true once its SIP port is bound (what arrives earlier waits in the socket).
    bool StartUas(const std::string& scenario, const std::vector<std::string>& extraArgs = {});
    // A caller sending to `target` ("address:port").
    bool StartUac(const std::string& scenario, const std::string& target,
                  const std::vector<std::string>& extraArgs = {});
    int port() const { return port_; }
    // Its exit code once it ends (0: the scenario passed), -1 on timeout.
    int Wait(std::chrono::milliseconds timeout) { return proc_.Wait(timeout); }
    // Its output and its error file.
    std::string Log() const;

private:
    bool Start(std::vector<std::string> argv);

    TempDir dir_;
    PeerProcess proc_;
    int port_ = 0;
};

// One baresip account, registered at a kamailio on 127.0.0.1.
struct BaresipAccount {
    std::string user;
    std::string password;
    int registrarPort = 0;
    bool autoAnswer = true;
    double toneHz = 1000.0;              // the tone it sends in calls
    std::vector<std::string> extraArgs;  // e.g. {"-e", "/dial sip:...", "-t", "9"}
};

// baresip as a headless phone on free loopback ports (started again on others when one is taken
// first): it sends a tone file and dumps what it decodes as WAVE files.
class BaresipPeer {
public:
    bool Start(const BaresipAccount& account);
    bool WaitRegistered(std::chrono::milliseconds timeout = kPeerStartTimeout) {
        return WaitForLog("200 OK", timeout);
    }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
        return WaitForFileText(proc_.logFile(), text, timeout);
    }
    std::string Log() const { return proc_.Log(); }
    // Runs one of its menu commands (such as "hangup") through its control port; true once it
    // reports the command done.
    bool Command(const std::string& command, std::chrono::milliseconds timeout = kPeerStartTimeout);
    // What it decoded in its call, and the rate, once the dump is closed (its header complete);
    // false when there is none by the timeout.
    bool WaitForReceivedAudio(std::vector<int16_t>& pcm, int& rate, std::chrono::milliseconds timeout) const;

private:
    std::string DumpFolder() const { return dir_.File("dump"); }
    bool Launch(const BaresipAccount& account);

    TempDir dir_;
    PeerProcess proc_;
    int controlPort_ = 0;
};

}  // namespace testsupport
