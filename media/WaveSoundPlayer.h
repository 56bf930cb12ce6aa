// PlaySound for the dial service: a WAVE resource played asynchronously, once or looping, on the
// default sound output; a new sound replaces the one playing, and Stop ends it. Without a sound
// server (or without the resource) nothing is heard and nothing fails.
//
// The pipelines are built and torn down on the player's own thread, so a key press never waits
// for the sound server. Resources are written once into a private folder as files to play.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class WaveSoundPlayer {
public:
    WaveSoundPlayer();
    ~WaveSoundPlayer();
    WaveSoundPlayer(const WaveSoundPlayer&) = delete;
    WaveSoundPlayer& operator=(const WaveSoundPlayer&) = delete;

    // key names the resource ("program-203"); bytes are its WAVE data (empty: just stop).
    void Play(const std::string& key, std::string_view bytes, bool loop);
    void Stop();

    // The last request: "program-203 loop", "skin-4001", "stop" or "".
    std::string LastRequest() const;

private:
    struct Request {
        std::string path;  // empty: stop
        bool loop = false;
    };
    std::string FileFor(const std::string& key, std::string_view bytes);
    void Run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool quit_ = false;
    std::string last_;
    std::string folder_;
    std::map<std::string, std::string> files_;  // UI thread only
    std::thread thread_;
};
