// The audio device test's sound: the test tone played once on a playback device, and recorded
// blocks from a recording device measured for the level meter. Each runs on its own thread over
// the sound server's simple API; the dialog reads their state (playing, level) from its own
// timer, so nothing crosses into the window from these threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

class AudioTestStreams {
public:
    AudioTestStreams() = default;
    // Stops both and waits for their threads.
    ~AudioTestStreams();
    AudioTestStreams(const AudioTestStreams&) = delete;
    AudioTestStreams& operator=(const AudioTestStreams&) = delete;

    // Plays the tone once on the device (the server's name; empty for the default device).
    // False when the device cannot be opened or the tone still plays.
    bool StartTone(const std::string& device, const std::vector<std::uint8_t>& tone);
    bool Playing() const { return playing_.load(); }

    // Records from the device, measuring every block. False when it cannot be opened.
    bool StartRecording(const std::string& device);
    void StopRecording();
    bool Recording() const { return recording_.load(); }
    // The level of the last block measured (0 before the first).
    int Level() const { return level_.load(); }
    // Blocks measured since the recording started.
    int Blocks() const { return blocks_.load(); }

private:
    void StopTone();

    std::atomic<bool> playing_{false};
    std::atomic<bool> stopTone_{false};
    std::thread toneThread_;
    std::atomic<bool> recording_{false};
    std::atomic<bool> stopRecording_{false};
    std::atomic<int> level_{0};
    std::atomic<int> blocks_{0};
    std::thread recordThread_;
};

}  // namespace audiotest
