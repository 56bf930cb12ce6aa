// CPU per second of a two-way QCIF H.263 video stream (15 frames/s, 1,024,000 bit/s, synthetic
// cameras, loopback), measured in one run for two set-ups of the same elements:
//   engine:  two video streams of ours in this process (send and receive graph each, pictures
//            handed to picture windows);
//   gst:     two gst-launch-1.0 processes, each one endpoint's send and receive pipeline.
// Each side settles for 2 s, then its CPU (user + system) is taken over a 6 s window.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/media/CallCpu.h"
#include "media/CVideoStream.h"
#include "tests/support/FreePorts.h"
#include "tests/support/TestCamera.h"

namespace {

// Each side runs kSettle before its CPU is sampled, so start-up work stays out of the kWindow
// figure.
constexpr auto kSettle = std::chrono::seconds(2);
constexpr auto kWindow = std::chrono::seconds(6);

uint16_t FreePort() {
    return static_cast<uint16_t>(testsupport::FreeUdpPort());
}

CMediaDes Des(uint16_t port) {
    CMediaDes d;
    d.kind = e_media_video;
    d.direction = e_dir_sendrecv;
    d.address = htonl(INADDR_LOOPBACK);
    d.port = port;
    d.videoFormats = {{e_video_h263, e_size_qcif, 150}};
    return d;
}

// Runs both ends in this process: end 0 receives on ports[0] and sends to ports[1], end 1 the
// reverse. The figure is this process's CPU over the window divided by its length.
double EngineCpuPerSecond() {
    const uint16_t ports[2] = {FreePort(), FreePort()};
    CVideoStream ends[2];
    // End i gets pictures 2i and 2i+1 as its two windows; the check below reads pictures[1] and
    // pictures[3], the second window of each end.
    std::shared_ptr<VideoPicture> pictures[4];
    for (int i = 0; i < 2; ++i) {
        const uint16_t port = ports[i];
        ends[i].SetCaptureDevice(TestCamera(i == 0 ? "smpte" : "ball"));
        ends[i].SetVideoAddressSource([port](uint32_t& a, uint16_t& p) {
            a = htonl(INADDR_LOOPBACK);
            p = port;
        });
        pictures[2 * i] = VideoPicture::Create();
        pictures[2 * i + 1] = VideoPicture::Create();
        ends[i].SetVideoWindows(pictures[2 * i]->Handle(), pictures[2 * i + 1]->Handle());
        ends[i].SetLocalMediaDes(Des(port));
        ends[i].SetRemoteMediaDes(Des(ports[1 - i]));
    }
    // Both receive sides are started before either send side.
    for (auto& e : ends) {
        e.StartRX();
    }
    for (auto& e : ends) {
        e.StartTX();
    }
    std::this_thread::sleep_for(kSettle);
    const double before = callbench::SelfCpuSeconds();
    std::this_thread::sleep_for(kWindow);
    const double used = callbench::SelfCpuSeconds() - before;
    // Returns -1 when either end's second window got no frame during the run.
    if (pictures[1]->FrameCount() == 0 || pictures[3]->FrameCount() == 0) {
        return -1;  // the stream did not run: no figure
    }
    for (auto& e : ends) {
        e.StopTX();
        e.StopRX();
    }
    // With 1.2 s of CPU used in the 6 s window the result is 0.2.
    return used / std::chrono::duration<double>(kWindow).count();
}

// One endpoint as gst-launch-1.0: the same elements as our send and receive graphs.
std::string Endpoint(const char* pattern, uint16_t own, uint16_t peer) {
    // Builds one sh command: the camera is split by a tee into a local RGBx appsink and an H.263
    // encoder whose RTP goes to the peer's port, while udpsrc on the own port depacketises,
    // decodes and converts into a second appsink. The leading exec makes the shell replace itself
    // with gst-launch-1.0, so the forked pid is the pipeline's process for CPU sampling and
    // SIGTERM.
    const std::string p = std::to_string(peer);
    const std::string o = std::to_string(own);
    return std::string("exec gst-launch-1.0 -q ") + "videotestsrc is-live=true pattern=" + pattern +
           " ! video/x-raw,format=I420,width=176,height=144,framerate=15/1 ! tee name=t "
           "t. ! queue leaky=2 max-size-buffers=2 ! videoconvert ! video/x-raw,format=RGBx ! "
           "appsink sync=false max-buffers=2 drop=true "
           "t. ! queue ! videoconvert ! videoscale ! video/x-raw,format=I420,width=176,height=144 ! "
           "avenc_h263 bitrate=1024000 gop-size=15 ! rtph263pay pt=34 ! "
           "udpsink host=127.0.0.1 port=" +
           p +
           " sync=false async=false "
           "udpsrc address=127.0.0.1 port=" +
           o +
           " caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=H263,payload=34\" ! "
           "rtpjitterbuffer latency=50 ! rtph263depay ! avdec_h263 ! queue leaky=2 max-size-buffers=2 ! "
           "videoconvert ! video/x-raw,format=RGBx ! appsink sync=false max-buffers=2 drop=true";
}

// The child runs the command through /bin/sh -c and exits with 127 if execl returns; the parent
// gets the child's pid.
pid_t Spawn(const std::string& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Endpoint A listens on a and sends to b, endpoint B listens on b and sends to a; the CPU of both
// processes is summed.
double GstLaunchCpuPerSecond() {
    const uint16_t a = FreePort();
    const uint16_t b = FreePort();
    const pid_t pids[2] = {Spawn(Endpoint("smpte", a, b)), Spawn(Endpoint("ball", b, a))};
    std::this_thread::sleep_for(kSettle);
    double before = 0;
    for (pid_t p : pids) {
        before += callbench::ProcessCpuSeconds(p);
    }
    std::this_thread::sleep_for(kWindow);
    double after = 0;
    bool alive = true;
    for (pid_t p : pids) {
        const double cpu = callbench::ProcessCpuSeconds(p);
        // A negative reading from either process marks the run as not alive.
        alive = alive && cpu >= 0;
        after += cpu;
    }
    // Both processes are stopped and reaped whatever their readings, so neither outlives the
    // benchmark.
    for (pid_t p : pids) {
        ::kill(p, SIGTERM);
        ::waitpid(p, nullptr, 0);
    }
    // With 0.5 s summed before and 2.9 s after, the figure is 2.4 / 6 = 0.4.
    return alive ? (after - before) / std::chrono::duration<double>(kWindow).count() : -1;
}

void BM_VideoCallQcifH263(benchmark::State& state) {
    EnsureGStreamer();
    double engine = 0;
    double gst = 0;
    // Runs once (Iterations(1)): gst-launch first, then the engine, each taking at least kSettle
    // plus kWindow.
    for (auto _ : state) {
        gst = GstLaunchCpuPerSecond();
        engine = EngineCpuPerSecond();
    }
    // Requiring gst above zero also keeps the ratio below from dividing by zero.
    if (engine < 0 || gst <= 0) {
        state.SkipWithError("a stream did not run");
        return;
    }
    state.counters["engine_cpu_s_per_s"] = engine;
    state.counters["gst_launch_cpu_s_per_s"] = gst;
    state.counters["engine_over_gst_launch"] = engine / gst;
}
// Wall time in seconds is reported; the measured figures travel in the counters.
BENCHMARK(BM_VideoCallQcifH263)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
