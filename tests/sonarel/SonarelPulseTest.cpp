// The real device path: a private PulseAudio daemon with a null sink. A tone file played to the
// default sink is heard by the default source (the sink's monitor), sent over RTP and checked.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "sonarel/AudioDeviceList.h"
#include "sonarel/SonarelEngine.h"
#include "tests/media/AudioAnalysis.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/PulseDaemon.h"
#include "tests/support/ThreadWakeups.h"

namespace {

using namespace std::chrono_literals;

class PulseDevices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        ASSERT_TRUE(daemon_.Start(std::string(QUILLO_SOURCE_DIR) + "/tests/peers/pulseaudio/default.pa"))
            << daemon_.Log();
    }

    testsupport::PulseDaemon daemon_;
};

TEST_F(PulseDevices, DevicesAreListedByDescription) {
    const auto sinks = ListAudioDevices(false);
    const int sink = FindAudioDevice(sinks, "QuilloNullSink");
    ASSERT_GE(sink, 0) << daemon_.Log();
    EXPECT_EQ(sinks[sink].name, "quillo_null");
    const auto sources = ListAudioDevices(true);
    bool monitor = false;
    for (const auto& s : sources) {
        monitor = monitor || s.name == "quillo_null.monitor";
    }
    EXPECT_TRUE(monitor);
    EXPECT_EQ(FindAudioDevice(sinks, "No Such Device"), -1);
}

TEST_F(PulseDevices, ToneTravelsThroughTheRealDevices) {
    const std::string wav = daemon_.dir().File("tone.wav");
    ASSERT_TRUE(audiotest::WriteToneWav(wav, 1000, 0.5));
    const int pa = testsupport::FreeUdpPort("127.0.0.1");
    int pb = testsupport::FreeUdpPort("127.0.0.1");
    while (pb == pa) {
        pb = testsupport::FreeUdpPort("127.0.0.1");
    }

    SonarelEngine device;  // real PulseAudio input and output
    ASSERT_EQ(device.Init(), 0);
    SonarelEngine probe;  // the test backend at the other end
    ASSERT_EQ(probe.Init(), 0);
    probe.UseTestBackend(true);

    GipsCodecInst pcmu;
    ASSERT_EQ(device.GetCodec(0, pcmu), 0);
    ASSERT_EQ(pcmu.plname, "PCMU");
    const int a = device.CreateChannel();
    ASSERT_EQ(device.SetSoundDevices(-1, -1), 0);
    ASSERT_EQ(device.SetSendPort(a, pb), 0);
    ASSERT_EQ(device.SetSendAddress(a, "127.0.0.1"), 0);
    ASSERT_EQ(device.SetLocalReceiver(a, pa, 0, "127.0.0.1"), 0);
    ASSERT_EQ(device.SetSendCodec(a, pcmu), 0);
    ASSERT_EQ(device.StartReceive(a), 0);
    ASSERT_EQ(device.StartPlayout(a), 0) << daemon_.Log();
    ASSERT_EQ(device.StartSend(a), 0) << daemon_.Log();

    const int b = probe.CreateChannel();
    ASSERT_EQ(probe.SetSendPort(b, pa), 0);
    ASSERT_EQ(probe.SetSendAddress(b, "127.0.0.1"), 0);
    ASSERT_EQ(probe.SetLocalReceiver(b, pb, 0, "127.0.0.1"), 0);
    ASSERT_EQ(probe.SetSendCodec(b, pcmu), 0);
    probe.SetTestTone(b, 440, 0.5);
    ASSERT_EQ(probe.StartReceive(b), 0);
    ASSERT_EQ(probe.StartPlayout(b), 0);
    ASSERT_EQ(probe.StartSend(b), 0);

    ASSERT_EQ(device.PlayFile(0, wav, true, 1, 1.0f), 0);
    std::this_thread::sleep_for(1s);
    probe.TakeReceivedPcm(b);
    // Two seconds of what arrived: on a busy machine the sound server can stall for a while, and
    // the jitter buffer drops what comes late, so the window is counted in audio, not wall time.
    std::vector<int16_t> pcm;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (pcm.size() < 16000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        const auto more = probe.TakeReceivedPcm(b);
        pcm.insert(pcm.end(), more.begin(), more.end());
    }
    ASSERT_GE(pcm.size(), 16000u) << "the tone stopped arriving";
    // The file's 1000 Hz went speaker -> monitor -> microphone -> RTP; the probe's own 440 Hz
    // came back the same way after the device engine played it out.
    EXPECT_GT(audiotest::RmsDbfs(pcm), -30.0);
    EXPECT_GE(audiotest::ToneDb(pcm, 1000) - audiotest::ToneDb(pcm, 700), 20.0);
    EXPECT_GE(audiotest::ToneDb(pcm, 440) - audiotest::ToneDb(pcm, 700), 20.0);

    ASSERT_EQ(device.StopFileOnChannel(0), 0);
    device.Terminate();
    probe.Terminate();
}

// The microphone element on its own: whole 40 ms buffers stamped by count, a clean refusal of a
// source that does not exist, and a prompt stop while it waits for the server.
TEST_F(PulseDevices, MicrophoneDeliversWholeBuffersAndStopsPromptly) {
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);  // registers the element

    GstElement* pipe =
        gst_parse_launch("quillomicsrc name=mic buffer-ms=40 ! appsink name=out sync=false", nullptr);
    ASSERT_NE(pipe, nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipe), "out");
    ASSERT_NE(gst_element_set_state(pipe, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << daemon_.Log();
    GstClockTime first = GST_CLOCK_TIME_NONE;
    for (int i = 0; i < 5; ++i) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 2 * GST_SECOND);
        ASSERT_NE(sample, nullptr) << "buffer " << i;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        EXPECT_EQ(gst_buffer_get_size(buffer), 640u);  // 40 ms at 8 kHz, 16 bits
        EXPECT_EQ(GST_BUFFER_DURATION(buffer), 40 * GST_MSECOND);
        if (i == 0) {
            first = GST_BUFFER_PTS(buffer);
        } else {
            EXPECT_EQ(GST_BUFFER_PTS(buffer), first + i * 40 * GST_MSECOND);
        }
        gst_sample_unref(sample);
    }
    const auto stopping = std::chrono::steady_clock::now();
    gst_element_set_state(pipe, GST_STATE_NULL);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);  // it did not wait for a timeout
    gst_object_unref(out);
    gst_object_unref(pipe);

    GstElement* missing = gst_parse_launch("quillomicsrc device=no_such_source ! fakesink", nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(gst_element_set_state(missing, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(missing, GST_STATE_NULL);
    gst_object_unref(missing);
}

// The buffers that left the microphone, seen from its streaming thread.
struct PacketLog {
    gint count = 0;
    GstClockTime lastPts = GST_CLOCK_TIME_NONE;
    bool contiguous = true;  // every stamp followed the one before by a packet's length
};

GstPadProbeReturn LogPacket(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* log = static_cast<PacketLog*>(data);
    const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (log->lastPts != GST_CLOCK_TIME_NONE && pts != log->lastPts + 20 * GST_MSECOND) {
        log->contiguous = false;
    }
    log->lastPts = pts;
    g_atomic_int_inc(&log->count);
    return GST_PAD_PROBE_OK;
}

// Waits (up to `limit`) until `count` reaches `target`.
bool WaitForCount(const gint& count, int target, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (g_atomic_int_get(&count) < target) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Another client on the same device asks for 5 ms of latency, so the server sends the recording in
// pieces of about 5 ms. The microphone's thread still sleeps about once per 20 ms packet rather
// than once per piece (the count of its wake-ups, not a time), and its stamps still go by count.
TEST_F(PulseDevices, MicrophoneWakesAboutOncePerPacketWhateverTheDevicePeriod) {
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);  // registers the element
    GstElement* fast = gst_parse_launch(
        "pulsesrc device=quillo_null.monitor latency-time=5000 buffer-time=40000 ! fakesink sync=false",
        nullptr);
    if (fast == nullptr) {
        GTEST_SKIP() << "GStreamer's pulsesrc is not installed";
    }
    GstElement* pipe = gst_parse_launch("quillomicsrc name=mic buffer-ms=20 ! fakesink sync=false", nullptr);
    ASSERT_NE(pipe, nullptr);
    GstElement* mic = gst_bin_get_by_name(GST_BIN(pipe), "mic");
    GstPad* src = gst_element_get_static_pad(mic, "src");
    PacketLog log;
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, LogPacket, &log, nullptr);
    gst_object_unref(src);
    gst_object_unref(mic);

    ASSERT_NE(gst_element_set_state(fast, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << daemon_.Log();
    ASSERT_NE(gst_element_set_state(pipe, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << daemon_.Log();
    // Past the start (an idle null sink renders its first block late) into the steady state, then
    // four seconds of audio.
    const bool started = WaitForCount(log.count, 25, 20s);
    const long wokenBefore = testsupport::ThreadWakeups("mic:src");
    const int packetsBefore = g_atomic_int_get(&log.count);
    const bool measured = started && wokenBefore >= 0 && WaitForCount(log.count, packetsBefore + 200, 30s);
    const long woken = testsupport::ThreadWakeups("mic:src") - wokenBefore;
    const int packets = g_atomic_int_get(&log.count) - packetsBefore;
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_element_set_state(fast, GST_STATE_NULL);
    gst_object_unref(pipe);
    gst_object_unref(fast);

    ASSERT_TRUE(started) << daemon_.Log();
    ASSERT_GE(wokenBefore, 0) << "no thread named after the microphone's pad";
    ASSERT_TRUE(measured);
    EXPECT_LE(static_cast<double>(woken) / packets, 1.5)
        << woken << " wake-ups for " << packets << " packets";
    EXPECT_TRUE(log.contiguous) << "a buffer's stamp does not follow the one before";
}

// What the speaker element played, heard on the null sink's monitor: 20 ms pieces of a 1000 Hz
// tone are pushed into it, and the recording is counted in 20 ms windows that hold the tone.
class SpeakerPlayout {
public:
    SpeakerPlayout() {
        recorder_ = gst_parse_launch(
            "quillomicsrc device=quillo_null.monitor buffer-ms=20 ! appsink name=out sync=false", nullptr);
        player_ = gst_parse_launch(
            "appsrc name=in is-live=true format=time "
            "caps=audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1 ! quillospeakersink",
            nullptr);
        out_ = recorder_ ? gst_bin_get_by_name(GST_BIN(recorder_), "out") : nullptr;
        in_ = player_ ? gst_bin_get_by_name(GST_BIN(player_), "in") : nullptr;
        for (size_t i = 0; i < piece_.size(); ++i) {
            piece_[i] =
                static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 8000));
        }
    }
    ~SpeakerPlayout() {
        for (GstElement* e : {out_, in_}) {
            if (e) {
                gst_object_unref(e);
            }
        }
        for (GstElement* pipe : {player_, recorder_}) {
            if (pipe) {
                gst_element_set_state(pipe, GST_STATE_NULL);
                gst_object_unref(pipe);
            }
        }
    }
    // Starts both and plays until the tone is heard: a null sink that was idle renders its next
    // block only after up to two seconds, whatever the new stream asks. Then the record is empty.
    bool Start() {
        if (!out_ || !in_ ||
            gst_element_set_state(recorder_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
            gst_element_set_state(player_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (TonePlayedMs() == 0 && std::chrono::steady_clock::now() < deadline) {
            Push(1, 20ms);
        }
        std::this_thread::sleep_for(500ms);
        TonePlayedMs();
        heard_.clear();
        return std::chrono::steady_clock::now() < deadline;
    }
    // Pushes `pieces` pieces of tone, `gap` apart (zero: as fast as they go).
    void Push(int pieces, std::chrono::milliseconds gap) {
        for (int i = 0; i < pieces; ++i) {
            GstBuffer* buffer = gst_buffer_new_memdup(piece_.data(), piece_.size() * sizeof(int16_t));
            ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(in_), buffer), GST_FLOW_OK);
            std::this_thread::sleep_for(gap);
        }
    }
    // The milliseconds of tone recorded so far.
    int TonePlayedMs() {
        while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out_), 0)) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* samples = reinterpret_cast<const int16_t*>(map.data);
                heard_.insert(heard_.end(), samples, samples + map.size / 2);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        int ms = 0;
        for (size_t at = 0; at + 160 <= heard_.size(); at += 160) {
            ms += audiotest::RmsDbfs(heard_, at, at + 160) > -20.0 ? 20 : 0;
        }
        return ms;
    }
    GstElement* player() const { return player_; }

private:
    GstElement* recorder_ = nullptr;
    GstElement* player_ = nullptr;
    GstElement* out_ = nullptr;
    GstElement* in_ = nullptr;
    std::array<int16_t, 160> piece_{};
    std::vector<int16_t> heard_;
};

// Audio that arrives is played, all of it again after a gap in the packets (the server's clock
// ran on meanwhile); a burst far beyond what the delay allows is dropped rather than queued; the
// element stops at once and refuses a sink that does not exist.
TEST_F(PulseDevices, SpeakerPlaysWhatArrivesAndKeepsTheDelayBounded) {
    SonarelEngine engine;
    ASSERT_EQ(engine.Init(), 0);  // registers the element

    {
        SpeakerPlayout playout;
        ASSERT_TRUE(playout.Start()) << daemon_.Log();
        playout.Push(15, 20ms);  // 300 ms
        std::this_thread::sleep_for(500ms);
        playout.Push(15, 20ms);  // 300 ms more, after the gap
        std::this_thread::sleep_for(1s);
        // Both halves whole, give or take the windows at their edges; on a busy machine a late
        // piece only delays the rest.
        EXPECT_GE(playout.TonePlayedMs(), 500);
        EXPECT_LE(playout.TonePlayedMs(), 700);
    }
    {
        SpeakerPlayout playout;
        ASSERT_TRUE(playout.Start()) << daemon_.Log();
        playout.Push(100, 0ms);  // two seconds at once
        std::this_thread::sleep_for(1500ms);
        const int played = playout.TonePlayedMs();
        EXPECT_GE(played, 60);
        EXPECT_LE(played, 400) << "a burst was queued up into delay";
        const auto stopping = std::chrono::steady_clock::now();
        gst_element_set_state(playout.player(), GST_STATE_NULL);
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
    }

    GstElement* missing = gst_parse_launch("audiotestsrc ! quillospeakersink device=no_such_sink", nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(gst_element_set_state(missing, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(missing, GST_STATE_NULL);
    gst_object_unref(missing);
}

}  // namespace
