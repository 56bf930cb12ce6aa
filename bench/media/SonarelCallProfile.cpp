// Where a call's CPU goes: one two-way call between two engines in this process (test backend),
// measured over a window after it has settled. Prints CPU per side (user and system), thread
// wake-ups per packet and per thread, and the shared libraries the process has mapped. Under
// callgrind (bench/media/callgrind.sh) only the window is instrumented, so the instruction count
// divided by the packets printed here is the engine's cost per packet.
//   sonarel_call_profile [seconds] [codec]
#include <dirent.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "bench/media/CallCpu.h"
#include "sonarel/SonarelEngine.h"

namespace {

struct Side {
    SonarelEngine engine;
    int channel = -1;

    bool Open(int local, int remote, double tone, const std::string& codecName) {
        engine.Init();
        engine.UseTestBackend(true);
        engine.ObserveTestRtp(false);
        channel = engine.CreateChannel();
        GipsCodecInst codec;
        bool found = false;
        for (int i = 0; i < engine.GetCodecCount() && !found; ++i) {
            found = engine.GetCodec(i, codec) == 0 && codec.plname == codecName;
        }
        return found && engine.SetSendPort(channel, remote) == 0 &&
               engine.SetSendAddress(channel, "127.0.0.1") == 0 &&
               engine.SetLocalReceiver(channel, local, 0, "127.0.0.1") == 0 &&
               engine.SetSendCodec(channel, codec) == 0 && (engine.SetTestTone(channel, tone, 0.5), true) &&
               engine.StartReceive(channel) == 0 && engine.StartSend(channel) == 0 &&
               engine.StartPlayout(channel) == 0;
    }
    // 20 ms packets decoded since the last call.
    size_t TakePackets() { return engine.TakeReceivedPcm(channel).size() / 160; }
};

// Voluntary context switches per live thread, by "name/tid".
std::map<std::string, long> ThreadWakeups() {
    std::map<std::string, long> result;
    DIR* dir = ::opendir("/proc/self/task");
    while (dir != nullptr) {
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        result[name + "/" + entry->d_name] =
            callbench::StatusField(task + "/status", "voluntary_ctxt_switches");
    }
    if (dir != nullptr) {
        ::closedir(dir);
    }
    return result;
}

size_t MappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            libraries.insert(line.substr(slash));
        }
    }
    return libraries.size();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string codec = argc > 2 ? argv[2] : "PCMU";
    // Fixed ports well away from the ephemeral range; the profile runs by hand, one at a time.
    Side a, b;
    if (seconds <= 0 || !a.Open(47010, 47012, 440, codec) || !b.Open(47012, 47010, 1000, codec)) {
        std::fprintf(stderr, "sonarel_call_profile: the call did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a.TakePackets();
    b.TakePackets();
    const auto threadsBefore = ThreadWakeups();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    CALLGRIND_STOP_INSTRUMENTATION;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto threadsAfter = ThreadWakeups();
    const size_t packets = a.TakePackets() + b.TakePackets();  // received, both sides

    auto ms = [](const timeval& from, const timeval& to) {
        return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
               static_cast<double>(to.tv_usec - from.tv_usec) / 1e3;
    };
    const double user = ms(before.ru_utime, after.ru_utime) / wall / 2.0;
    const double sys = ms(before.ru_stime, after.ru_stime) / wall / 2.0;
    std::printf("%s call, %.1f s window, %zu packets received\n", codec.c_str(), wall, packets);
    std::printf("cpu per side: %.1f ms/s (user %.1f, system %.1f)\n", user + sys, user, sys);
    std::printf("wake-ups per packet sent or received: %.2f\n",
                static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / static_cast<double>(2 * packets));
    for (const auto& [thread, count] : threadsAfter) {
        const auto it = threadsBefore.find(thread);
        const long woke = count - (it == threadsBefore.end() ? 0 : it->second);
        if (woke > 0) {
            std::printf("  %-24s %6.1f wake-ups/s\n", thread.c_str(), static_cast<double>(woke) / wall);
        }
    }
    std::printf("shared libraries mapped: %zu\n", MappedLibraries());
    std::printf("packets: %zu\n", packets);
    return 0;
}
