// PlaySound for the dial service over the voice engine's file player.
#include "media/WaveSoundPlayer.h"

#include <gst/gst.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "app/SoundFolder.h"
#include "platform/AtomicFile.h"
#include "sonarel/SonarelFilePlayer.h"

// The worker starts here and owns the file player for the object's whole life; Play and Stop only
// queue requests for it.
WaveSoundPlayer::WaveSoundPlayer() {
    thread_ = std::thread([this] { Run(); });
}

WaveSoundPlayer::~WaveSoundPlayer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // quit_ is set under the lock so that the wait predicate in Run sees it once notify_all
        // wakes the worker.
        quit_ = true;
    }
    wake_.notify_all();
    // The join comes first so that the worker has stopped its player before the files it may be
    // playing are unlinked.
    thread_.join();
    for (const auto& [key, path] : files_) {
        ::unlink(path.c_str());
    }
    if (!folder_.empty()) {
        ::rmdir(folder_.c_str());
    }
}

// A key seen before returns its cached path, so each resource is written once. An empty result
// means the folder or the file could not be made, and Play then queues it as a stop.
std::string WaveSoundPlayer::FileFor(const std::string& key, std::string_view bytes) {
    if (auto it = files_.find(key); it != files_.end()) {
        return it->second;
    }
    if (folder_.empty()) {
        std::string pattern = SoundFolderPattern(SoundFolderParent());
        // mkdtemp fills in the template in place, hence pattern.data(); the folder is made on the
        // first write and reused after.
        if (::mkdtemp(pattern.data()) == nullptr) {
            return {};
        }
        folder_ = pattern;
    }
    const std::string path = folder_ + "/" + key + ".wav";
    if (!platform::WriteFileAtomically(path, bytes, 0600)) {
        return {};
    }
    files_[key] = path;
    return path;
}

void WaveSoundPlayer::Play(const std::string& key, std::string_view bytes, bool loop) {
    // FileFor runs outside the lock; files_ and folder_ are touched only from the calling thread
    // and the destructor.
    const std::string path = bytes.empty() ? std::string() : FileFor(key, bytes);
    {
        std::lock_guard<std::mutex> hold(lock_);
        last_ = key + (loop ? " loop" : "");
        // Only the newest request matters: older ones still queued are dropped.
        queue_.clear();
        queue_.push_back({path, loop});
    }
    wake_.notify_all();
}

void WaveSoundPlayer::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        last_ = "stop";
        queue_.clear();
        queue_.push_back({});
    }
    wake_.notify_all();
}

std::string WaveSoundPlayer::LastRequest() const {
    std::lock_guard<std::mutex> hold(lock_);
    return last_;
}

void WaveSoundPlayer::Run() {
    gst_init(nullptr, nullptr);
    SonarelFilePlayer player;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // The predicate covers spurious wakeups and requests queued before the worker started
        // waiting.
        wake_.wait(hold, [this] { return quit_ || !queue_.empty(); });
        if (quit_) {
            break;
        }
        const Request r = queue_.front();
        queue_.pop_front();
        // The lock is released while the pipeline is torn down and built, so Play and Stop never
        // wait on the sound server.
        hold.unlock();
        player.Stop();
        if (!r.path.empty()) {
            player.Start(r.path, r.loop, 1.0f, gst_element_factory_make("pulsesink", nullptr));
        }
        hold.lock();
    }
    // On quit the queue is abandoned and the last sound is stopped outside the lock.
    hold.unlock();
    player.Stop();
}
