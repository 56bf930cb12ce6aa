// Call set-up time against a sipp callee on loopback: INVITE sent to ACK sent, measured by the
// callee as INVITE received to ACK received (sipp's response-time counter 1, -trace_rtt). Our side
// is the dial path the panel drives: a fresh local audio port, then SIP_Control's INVITE with the
// media manager's offer; the other side is baresip calling the same scenario. Each benchmark
// reports the callee's median and mean in milliseconds as counters ("setup_ms_median").
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "media/LocalAudioSetup.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "sip/stack/SIP_Control.h"
#include "sonarel/SonarelEngine.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
constexpr uint32_t kLoopback = 0x7f000001;
// Calls per benchmark; it also becomes sipp's call count through max_iterations.
constexpr int kCalls = 10;
const std::string kScenario = std::string(QUILLO_SOURCE_DIR) + "/bench/callsetup/uas_setup_rtd.xml";

// sipp as callee for `calls` calls, writing its response times into its folder.
class SippCallee {
public:
    // With -m, sipp ends after `calls` calls; -trace_rtt with -rtt_freq 1 writes every call's time
    // to a *_rtt.csv file in dir_; false when the process does not start.
    bool Start(int calls) {
        port_ = testsupport::FreeUdpPort();
        return proc_.Start(
            {"sipp", "-sf", kScenario, "-i", "127.0.0.1", "-p", std::to_string(port_), "-m",
             std::to_string(calls), "-nostdin", "-timeout", "120", "-trace_rtt", "-rtt_freq", "1"},
            dir_.File("sipp.log"), {}, dir_.path());
    }
    int port() const { return port_; }
    // The set-up times (ms) sipp measured, once it has ended.
    std::vector<double> SetupTimes() {
        // Waits up to 30 s for sipp to end so its files are complete; a timeout is not reported,
        // and what has been written is read all the same.
        proc_.Wait(30s);
        std::vector<double> times;
        DIR* d = ::opendir(dir_.path().c_str());
        // When the folder cannot be opened, the loop does not run and no times are returned.
        while (dirent* e = d ? ::readdir(d) : nullptr) {
            const std::string name = e->d_name;
            if (name.find("_rtt.csv") == std::string::npos) {
                continue;
            }
            std::ifstream in(dir_.File(name));
            std::string line;
            while (std::getline(in, line)) {
                // "Date_ms;response_time_ms;rtd_no" (a header line, then one line per call)
                std::vector<std::string> f;
                std::stringstream ss(line);
                for (std::string part; std::getline(ss, part, ';');) {
                    f.push_back(part);
                }
                // Only rows of counter 1 whose time starts with a digit are kept, so the header
                // row is skipped: "...;12.5;1" gives 12.5.
                if (f.size() >= 3 && f[2] == "1" && !f[1].empty() && std::isdigit(f[1][0])) {
                    times.push_back(std::atof(f[1].c_str()));
                }
            }
        }
        if (d) {
            ::closedir(d);
        }
        return times;
    }

private:
    testsupport::TempDir dir_;
    testsupport::PeerProcess proc_;
    int port_ = 0;
};

// Takes the times by value because it sorts them.
void Report(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) {
        state.SkipWithError("sipp measured no call");
        return;
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) {
        sum += t;
    }
    // For an even count this is the upper middle: with 10 times, index 5, the sixth smallest.
    state.counters["setup_ms_median"] = times[times.size() / 2];
    state.counters["setup_ms_mean"] = sum / static_cast<double>(times.size());
    state.counters["calls"] = static_cast<double>(times.size());
}

void BM_QuilloCallSetup(benchmark::State& state) {
    if (!testsupport::HaveProgram("sipp")) {
        state.SkipWithError("sipp is not installed");
        return;
    }
    // The sound engine runs on its test backend, so no sound device is needed.
    SonarelEngine engine;
    engine.Init();
    engine.UseTestBackend(true);
    // The STUN lookup returns an empty result and the local address is always loopback, so nothing
    // leaves the machine.
    LocalSetup setup([](const StunAddress&, uint16_t) { return StunNatResult{}; }, [] { return kLoopback; });
    LocalSetupSettings s;
    s.AudioPort = static_cast<uint16_t>(testsupport::FreeUdpPortPair());
    setup.SetSettings(s);
    MediaEnvironment env;
    env.engine = &engine;
    env.localSetup = &setup;
    // The pinhole step is replaced by one that returns 0 at once.
    env.pinhole = [](const PinholeEndpoint&, const PinholeEndpoint&, const std::atomic<bool>&) { return 0; };
    MediaManager media(env);
    SetLocalAudioMediaDes(media, setup);
    CSdpMediaBridge bridge(media);

    SippCallee sipp;
    // sipp takes exactly as many calls as there are iterations, so it ends after the last.
    if (!sipp.Start(static_cast<int>(state.max_iterations))) {
        state.SkipWithError("sipp did not start");
        return;
    }
    // Gives sipp time to bind its port before the first INVITE.
    std::this_thread::sleep_for(300ms);
    std::mutex lock;
    std::condition_variable wake;
    std::vector<int> events;
    SIP_Control sip;
    sip.SetMedia(&bridge);
    sip.SetAccount("alice", "alicepw", "127.0.0.1");
    sip.SetListenAddress(static_cast<uint16_t>(testsupport::FreeUdpPort()), kLoopback);
    sip.SetServerAddress(kLoopback, static_cast<uint16_t>(sipp.port()));
    // Every notification type is recorded under the lock, and waiters are woken.
    sip.SetNotifySink([&](const SNotifyMsg& m) {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(m.type);
        wake.notify_all();
        return 0;
    });
    sip.StartModule();
    sip.SetRegistered(true);
    // True once the type has been seen since the list was last cleared; false after 5 s.
    auto waitFor = [&](int type) {
        std::unique_lock<std::mutex> hold(lock);
        return wake.wait_for(hold, 5s,
                             [&] { return std::find(events.begin(), events.end(), type) != events.end(); });
    };
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> hold(lock);
            // Cleared before each call, so the previous call's notifications cannot satisfy this
            // call's wait.
            events.clear();
        }
        // As the panel dials: a fresh audio port first, then the INVITE.
        InitialAudioPort(media, setup);
        sip.SetPeerNumber("2000");
        SipCommand start;
        start.type = SipCommand::e_cmd_start_call;
        sip.ExecuteCommand(&start);
        // A call that is never connected ends the loop; the remaining calls are not made.
        if (!waitFor(SNotifyMsg::e_call_connected)) {
            state.SkipWithError("no answer");
            break;
        }
        // Hanging up and stopping the media are kept out of the timed part; the result of waiting
        // for the end is not checked.
        state.PauseTiming();
        SipCommand hang;
        hang.type = SipCommand::e_cmd_hang_up;
        hang.param1 = 603;
        hang.param2 = 1;
        sip.ExecuteCommand(&hang);
        waitFor(SNotifyMsg::e_call_end_ok);
        media.StopAllMedia();
        state.ResumeTiming();
    }
    sip.StopModule();
    // The reported numbers are sipp's measurements, not the loop's own timing.
    Report(state, sipp.SetupTimes());
}
// Fixed iterations make max_iterations equal kCalls, the count sipp was started with.
BENCHMARK(BM_QuilloCallSetup)->Iterations(kCalls)->Unit(benchmark::kMillisecond);

void BM_BaresipCallSetup(benchmark::State& state) {
    if (!testsupport::HaveProgram("sipp") || !testsupport::HaveProgram("baresip")) {
        state.SkipWithError("sipp or baresip is not installed");
        return;
    }
    SippCallee sipp;
    if (!sipp.Start(static_cast<int>(state.max_iterations))) {
        state.SkipWithError("sipp did not start");
        return;
    }
    std::this_thread::sleep_for(300ms);
    testsupport::TempDir dir;
    // baresip's audio source (aufile in the config) is this tone file.
    audiotest::WriteToneWav(dir.File("tone.wav"), 400, 2.0);
    // Free ports for baresip's SIP listener and for its RTP ports, rtp and rtp + 1.
    const int sipPort = testsupport::FreePort(testsupport::kSipPhonePort);
    const int rtp = testsupport::FreePort(testsupport::kRtpPort);
    testsupport::WriteTextFile(
        dir.File("config"), "poll_method epoll\nsip_listen 127.0.0.1:" + std::to_string(sipPort) +
                                "\nnet_interface 127.0.0.1\ndns_server 127.0.0.1:15353\n"
                                "audio_source aufile," +
                                dir.File("tone.wav") +
                                "\naudio_player aubridge,null_b\naudio_alert aubridge,null_b\n"
                                "rtp_ports " +
                                std::to_string(rtp) + "-" + std::to_string(rtp + 1) +
                                "\nmodule_path /usr/lib/baresip/modules\nmodule g711.so\nmodule aufile.so\n"
                                "module aubridge.so\nmodule_tmp account.so\nmodule_app menu.so\n");
    // With regint=0 the account does not register, so baresip dials sipp directly.
    testsupport::WriteTextFile(dir.File("accounts"), "<sip:alice@127.0.0.1>;regint=0\n");
    for (auto _ : state) {
        // One baresip per call: it dials, and quits (with a BYE) a second later. Only sipp's
        // INVITE-to-ACK time is reported; this loop's time includes baresip's start-up.
        testsupport::PeerProcess phone;
        phone.Start({"baresip", "-f", dir.path(), "-e",
                     "/dial sip:2000@127.0.0.1:" + std::to_string(sipp.port()), "-t", "1"},
                    dir.File("baresip.log"));
        // Each baresip gets up to 10 s to quit before the next one starts, so calls do not overlap
        // on the same ports.
        phone.Wait(10s);
    }
    Report(state, sipp.SetupTimes());
}
BENCHMARK(BM_BaresipCallSetup)->Iterations(kCalls)->Unit(benchmark::kMillisecond);

}  // namespace

// Provides main, which runs both benchmarks.
BENCHMARK_MAIN();
