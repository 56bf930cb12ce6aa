// Plays a WAVE file to an output element on its own thread, looping by segment seeks, until it
// ends or Stop() is called. Stop really stops: the pipeline is in NULL when it returns.
#pragma once

#include <atomic>
#include <string>
#include <thread>

typedef struct _GstElement GstElement;

class SonarelFilePlayer {
public:
    SonarelFilePlayer() = default;
    ~SonarelFilePlayer();
    SonarelFilePlayer(const SonarelFilePlayer&) = delete;
    SonarelFilePlayer& operator=(const SonarelFilePlayer&) = delete;

    // Takes ownership of `sink`. False when the file cannot be opened or is not WAVE audio.
    bool Start(const std::string& path, bool loop, float volume, GstElement* sink);
    void Stop();
    bool Playing() const { return running_.load(); }

private:
    void Run();

    GstElement* pipeline_ = nullptr;
    bool loop_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
