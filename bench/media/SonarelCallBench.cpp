// CPU time per second of a two-way PCMU call, per side, thread wake-ups per packet and resident
// memory: the Sonarel engine beside baresip doing the same call on this machine.
//
// Like with like: each side sends a 20 ms tone packet every 20 ms and decodes what it receives
// into a sink that keeps it. Ours: two engines in this process on the test backend (a generated
// tone for the microphone, the decoded audio kept in memory for the speaker, the test's RTP
// record off). baresip: two processes calling each other directly (aufile tone source, aubridge
// null player, g711, no status line), no registrar. Both calls run at the same time and their
// CPU is counted over the same window: a busy machine slows both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bench/media/CallCpu.h"
#include "sonarel/SonarelEngine.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSettle = 1s;   // the call runs before the window opens
constexpr auto kWindow = 10s;  // the measured stretch of call

void OpenSide(SonarelEngine& engine, int& channel, int local, int remote, double tone) {
    engine.UseTestBackend(true);
    engine.ObserveTestRtp(false);
    channel = engine.CreateChannel();
    GipsCodecInst pcmu;
    for (int i = 0; i < engine.GetCodecCount(); ++i) {
        if (engine.GetCodec(i, pcmu) == 0 && pcmu.plname == "PCMU") {
            break;
        }
    }
    engine.SetSoundDevices(-1, -1);
    engine.SetSendPort(channel, remote);
    engine.SetSendAddress(channel, "127.0.0.1");
    engine.SetLocalReceiver(channel, local, 0, "127.0.0.1");
    engine.SetSendCodec(channel, pcmu);
    engine.SetTestTone(channel, tone, 0.5);
    engine.StartReceive(channel);
    engine.SetDtmfPayloadType(channel, 101);
    engine.StartSend(channel);
    engine.StartPlayout(channel);
}

bool WriteToneWav(const std::string& path, double frequency, int seconds) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t samples = 8000u * static_cast<uint32_t>(seconds);
    f.write("RIFF", 4);
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        u16(static_cast<uint16_t>(static_cast<int16_t>(16000 * std::sin(2 * M_PI * frequency * i / 8000.0))));
    }
    return static_cast<bool>(f);
}

// One headless baresip (config from the test peers' template), answering calls on its own.
class Baresip {
public:
    bool Start(const std::string& name, double tone, const std::vector<std::string>& extra) {
        sipPort_ = testsupport::FreePort(testsupport::kSipPhonePort);
        const int rtp = testsupport::FreePort(testsupport::kRtpPort);
        if (!WriteToneWav(dir_.File("tone.wav"), tone, 30)) {
            return false;
        }
        std::string config =
            testsupport::ReadTextFile(std::string(QUILLO_SOURCE_DIR) + "/tests/peers/baresip/config.in");
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"@SIP@", "127.0.0.1:" + std::to_string(sipPort_)},
                 {"@RTP_LO@", std::to_string(rtp)},
                 {"@RTP_HI@", std::to_string(rtp + 1)},
                 {"@WAV@", dir_.File("tone.wav")},
                 {"@NAME@", name}}) {
            for (size_t p = config.find(key); p != std::string::npos;
                 p = config.find(key, p + value.size())) {
                config.replace(p, key.size(), value);
            }
        }
        // No call status line on the console: our engine prints nothing during a call either.
        config += "statmode_default off\n";
        testsupport::WriteTextFile(dir_.File("config"), config);
        testsupport::WriteTextFile(dir_.File("accounts"),
                                   "<sip:" + name + "@127.0.0.1>;regint=0;answermode=auto\n");
        std::vector<std::string> argv = {"baresip", "-f", dir_.path()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return proc_.Start(argv, dir_.File("baresip.log"));
    }
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (proc_.Log().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    int sipPort() const { return sipPort_; }
    pid_t pid() const { return proc_.pid(); }

private:
    testsupport::TempDir dir_;
    testsupport::PeerProcess proc_;
    int sipPort_ = 0;
};

// Wake-ups, CPU and memory of one call, ours and baresip's, over the same window.
void BM_TwoWayPcmuCall(benchmark::State& state) {
    if (!testsupport::HaveProgram("baresip")) {
        state.SkipWithError("baresip is not installed");
        return;
    }
    for (auto _ : state) {
        Baresip bob, alice;
        if (!bob.Start("bob", 1000, {}) || !bob.WaitFor("baresip is ready", 10s)) {
            state.SkipWithError("baresip did not start");
            return;
        }
        if (!alice.Start("alice", 440, {"-e", "/dial sip:bob@127.0.0.1:" + std::to_string(bob.sipPort())}) ||
            !alice.WaitFor("Call established", 10s) || !bob.WaitFor("incoming rtp", 5s)) {
            state.SkipWithError("baresip call did not start");
            return;
        }
        const int pa = testsupport::FreeUdpPort();
        int pb = testsupport::FreeUdpPort();
        while (pb == pa) {
            pb = testsupport::FreeUdpPort();
        }
        SonarelEngine a, b;
        a.Init();
        b.Init();
        const double rssBefore = callbench::RssMiB();  // GStreamer set up, no call yet
        int ca = -1, cb = -1;
        OpenSide(a, ca, pa, pb, 440);
        OpenSide(b, cb, pb, pa, 1000);
        std::this_thread::sleep_for(kSettle);

        auto baresipCpu = [&] {
            return callbench::ProcessCpuSeconds(alice.pid()) + callbench::ProcessCpuSeconds(bob.pid());
        };
        auto baresipWakeups = [&] {
            return callbench::ProcessWakeups(alice.pid()) + callbench::ProcessWakeups(bob.pid());
        };
        const double oursBefore = callbench::SelfCpuSeconds();
        const double theirsBefore = baresipCpu();
        const long wakeBefore = callbench::SelfWakeups();
        const long theirWakeBefore = baresipWakeups();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kWindow);
        const double ours = callbench::SelfCpuSeconds() - oursBefore;
        const double theirs = baresipCpu() - theirsBefore;
        const long wakeups = callbench::SelfWakeups() - wakeBefore;
        const long theirWakeups = baresipWakeups() - theirWakeBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rssCall = callbench::RssMiB();
        const double baresipRss =
            (callbench::RssMiB(std::to_string(alice.pid())) + callbench::RssMiB(std::to_string(bob.pid()))) /
            2.0;
        if (a.TakeReceivedPcm(ca).size() < 8000 || b.TakeReceivedPcm(cb).size() < 8000) {
            state.SkipWithError("no audio arrived");
        }
        a.Terminate();
        b.Terminate();
        const double rssAfter = callbench::RssMiB();

        // CPU per second of call and per side (each call has two sides); wake-ups per packet that
        // a side handles (each sends one 20 ms packet and receives one every 20 ms).
        const double packets = wall * 50.0 * 2.0 * 2.0;
        const double oursMs = ours * 1000.0 / wall / 2.0;
        const double theirsMs = theirs * 1000.0 / wall / 2.0;
        state.counters["sonarel_cpu_ms_per_s"] = oursMs;
        state.counters["baresip_cpu_ms_per_s"] = theirsMs;
        state.counters["sonarel_to_baresip"] = theirsMs > 0 ? oursMs / theirsMs : 0;
        state.counters["sonarel_wakeups_per_packet"] = static_cast<double>(wakeups) / packets;
        state.counters["baresip_wakeups_per_packet"] = static_cast<double>(theirWakeups) / packets;
        // This process: the benchmark, GStreamer and two engines; baresip: one process per side.
        state.counters["rss_mib_before_call"] = rssBefore;
        state.counters["rss_mib_in_call"] = rssCall;
        state.counters["rss_mib_after_hangup"] = rssAfter;
        state.counters["baresip_rss_mib_in_call"] = baresipRss;
    }
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// Nine calls: the shared machine's load moves single runs, so the spread is reported too.
BENCHMARK(BM_TwoWayPcmuCall)
    ->Iterations(1)
    ->Repetitions(9)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
