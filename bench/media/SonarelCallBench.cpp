// CPU time of a two-way PCMU call in the Sonarel engine: two engines on loopback (tone source,
// captured output), measured as process CPU per second of call, divided by the two sides.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <thread>

#include "platform/sonarel/SonarelEngine.h"
#include "sip/stun/LocalPorts.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void OpenSide(SonarelEngine& engine, int& channel, uint16_t local, uint16_t remote, double tone) {
    engine.Init();
    engine.UseTestBackend(true);
    channel = engine.CreateChannel();
    GipsCodecInst pcmu;
    engine.GetCodec(0, pcmu);
    engine.SetSendPort(channel, remote);
    engine.SetSendAddress(channel, "127.0.0.1");
    engine.SetLocalReceiver(channel, local, 0, "127.0.0.1");
    engine.SetSendCodec(channel, pcmu);
    engine.SetTestTone(channel, tone, 0.5);
    engine.StartReceive(channel);
    engine.StartPlayout(channel);
    engine.StartSend(channel);
}

void BM_TwoWayPcmuCall(benchmark::State& state) {
    for (auto _ : state) {
        const uint16_t pa = DrawFreePort(0x7F000001);
        uint16_t pb = DrawFreePort(0x7F000001);
        while (pb == pa) {
            pb = DrawFreePort(0x7F000001);
        }
        SonarelEngine a, b;
        int ca = -1, cb = -1;
        OpenSide(a, ca, pa, pb, 440);
        OpenSide(b, cb, pb, pa, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double before = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu = CpuSeconds() - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_ms_per_call_s_per_side"] = cpu * 1000.0 / wall / 2.0;
        a.Terminate();
        b.Terminate();
    }
}
BENCHMARK(BM_TwoWayPcmuCall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
