// Plays a WAVE file to an output element on its own thread, looping if asked, until it ends or
// Stop() is called. Stop really stops: the pipeline is in NULL when it returns.
//
// The file is read and converted to 8 kHz mono by our own code and fed to the output through an
// application source: no parser, converter, resampler or volume element (and none of their
// plug-ins and libraries) is loaded for a ring-back tone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef struct _GstElement GstElement;

class SonarelFilePlayer {
public:
    SonarelFilePlayer();
    ~SonarelFilePlayer();
    SonarelFilePlayer(const SonarelFilePlayer&) = delete;
    SonarelFilePlayer& operator=(const SonarelFilePlayer&) = delete;

    // Takes ownership of `sink`. False when the file cannot be opened or is not WAVE audio.
    bool Start(const std::string& path, bool loop, float volume, GstElement* sink);
    void Stop();
    bool Playing() const { return running_.load(); }

    struct Feed;  // the samples and the play position, used by the source's streaming thread

private:
    void Run();

    GstElement* pipeline_ = nullptr;
    std::unique_ptr<Feed> feed_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
