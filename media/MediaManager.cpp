// The media manager.
#include "media/MediaManager.h"

#include <algorithm>
#include <cassert>
#include <sstream>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "media/MediaLock.h"

// Destroying it calls PublishLocalDescriptionsNow, so the listener sees the final list on every
// exit path, early -1 returns included. Each user declares it after its MediaLockGuard, so it is
// destroyed first and publishes while g_mediaLock is still held. Copying is deleted because each
// copy would publish again.
class MediaManager::PublishOnReturn {
public:
    explicit PublishOnReturn(MediaManager& manager) : manager_(manager) {}
    ~PublishOnReturn() { manager_.PublishLocalDescriptionsNow(); }
    PublishOnReturn(const PublishOnReturn&) = delete;
    PublishOnReturn& operator=(const PublishOnReturn&) = delete;

private:
    MediaManager& manager_;
};

// The process-wide voice engine, local set-up, pinhole and capture-device listing, as opposed to
// the environments tests build themselves.
MediaEnvironment MediaEnvironment::Process() {
    MediaEnvironment env;
    env.engine = &GetGipsVoiceEngineLib();
    env.localSetup = &GetLocalSetup();
    env.pinhole = OpenNatPinhole;
    env.videoDevices = ListVideoCaptureDevices;
    return env;
}

// Builds the whole fixed set of streams: basic audio, basic video with id 1, eight conference
// video streams with ids 2 to 9, eight temporary, four application and one control stream. No
// stream is ever created later; the pools only hand these out and take them back.
MediaManager::MediaManager(MediaEnvironment env) : env_(std::move(env)) {
    MediaLockGuard hold(g_mediaLock);
    basicAudio_ = std::make_unique<CAudioStream>(env_, codecs_);
    basicAudio_->set_basic(true);
    basicVideo_ = std::make_unique<CVideoStream>();
    basicVideo_->set_basic(true);
    basicVideo_->SetId(1);
    // freeVideo_ is filled in id order 2 to 9, and AddVideoStream takes from the back, so the
    // first conference stream handed out is id 9.
    for (int id = 2; id <= 9; ++id) {
        videoStreams_.push_back(std::make_unique<CVideoStream>());
        videoStreams_.back()->SetId(id);
        videoStreams_.back()->SetConferenceMode(true);
        freeVideo_.push_back(videoStreams_.back().get());
    }
    // Asks localSetup each time it is called, so a stream sees the current video address. With no
    // localSetup, address and port keep whatever the caller put in them.
    const auto videoAddress = [this](uint32_t& address, uint16_t& port) {
        if (env_.localSetup) {
            env_.localSetup->GetVideoAddress(address, port);
        }
    };
    // Only queues the text. ShowPendingVideoErrors shows the boxes later, after g_mediaLock is
    // released.
    const VideoErrorReporter queueError = [this](const std::string& text) {
        pendingVideoErrors_.push_back(text);
    };
    for (CVideoStream* v : {basicVideo_.get()}) {
        v->SetVideoAddressSource(videoAddress);
        v->SetErrorReporter(queueError);
    }
    for (auto& v : videoStreams_) {
        v->SetVideoAddressSource(videoAddress);
        v->SetErrorReporter(queueError);
    }
    for (int i = 0; i < 8; ++i) {
        tempStreams_.push_back(std::make_unique<CTempStream>());
        freeTemp_.push_back(tempStreams_.back().get());
    }
    for (int i = 0; i < 4; ++i) {
        appStreams_.push_back(std::make_unique<CAppStream>());
        freeApp_.push_back(appStreams_.back().get());
    }
    controlStream_ = std::make_unique<CControlStream>();
    freeControl_.push_back(controlStream_.get());
    // Started last, after every pool and member the worker reads already exists.
    worker_ = std::thread([this] { WorkerLoop(); });
}

// Shutdown order matters. First the cancel flags of all queued starts are set, so a pinhole
// already running sees them. Then quit_ is set under jobLock_, the worker is woken and joined.
// Next PrepareEngine's thread is joined; quit_ keeps a new one from starting. Only then are the
// streams stopped. Terminate runs for kReady and for kFailed.
MediaManager::~MediaManager() {
    std::thread starter;
    {
        MediaLockGuard media(g_mediaLock);
        for (auto& [stream, flag] : pendingCancel_) {
            flag->store(true);
        }
        // Lock order here and in StartStream is g_mediaLock first, then jobLock_.
        std::lock_guard<std::mutex> hold(jobLock_);
        quit_ = true;
    }
    jobSignal_.notify_all();
    worker_.join();  // without the media lock: the worker may be waiting for it
    {
        std::lock_guard<std::mutex> hold(jobLock_);
        starter = std::move(engineStarter_);
    }
    if (starter.joinable()) {
        starter.join();  // also without the media lock: it takes it once the engine is up
    }
    MediaLockGuard hold(g_mediaLock);
    StopAllMedia();
    StopPlayFile();
    // An engine this manager never set up has nothing of ours to tear down.
    if (engineState_.load(std::memory_order_acquire) != EngineState::kUnset) {
        env_.engine->Terminate();
    }
}

// Returns at once when the manager is shutting down, a starter thread already exists, or the
// engine state is decided. A second call is therefore a no-op. Checking quit_ under jobLock_
// guarantees the destructor joins any thread started here.
void MediaManager::PrepareEngine() {
    std::lock_guard<std::mutex> hold(jobLock_);
    if (quit_ || engineStarter_.joinable() || engineState_.load() != EngineState::kUnset) {
        return;
    }
    engineStarter_ = std::thread([this] { EnsureEngine(); });
}

// Double-checked set-up. The acquire load is the fast path once the state is set. The relaxed
// reload under engineSetUp_ is ordered by the mutex. kFailed is never reset, so a failed Init is
// never retried and this keeps returning false.
bool MediaManager::EnsureEngine() const {
    EngineState state = engineState_.load(std::memory_order_acquire);
    if (state == EngineState::kUnset) {
        // One set-up, whoever comes first: the others wait here for it. Nothing below takes
        // g_mediaLock, so a caller that holds it cannot deadlock against PrepareEngine's thread.
        std::lock_guard<COMM::OwnedMutex> hold(engineSetUp_);
        state = engineState_.load(std::memory_order_relaxed);
        if (state == EngineState::kUnset) {
            state = SetUpEngine();
            // Publishes codecs_: every reader got here first and saw the state set.
            engineState_.store(state, std::memory_order_release);
        }
    }
    return state == EngineState::kReady;
}

MediaManager::EngineState MediaManager::SetUpEngine() const {
    assert(engineSetUp_.HeldByThisThread() && "one set-up at a time");
    GipsVoiceEngineLib& engine = *env_.engine;
    // On failure codecs_ is never loaded, and SetUpEngine makes no further engine calls.
    if (engine.Init() != 0) {
        // Sticky: media calls fail with -1 from now on instead of driving an engine that is
        // not there; the manager itself (negotiation, the SIP side) keeps working.
        LogError("MediaManager()", "voice engine initialisation failed; calls will have no audio");
        return EngineState::kFailed;
    }
    // The codec table is read before the tuning calls. EC, noise suppression and AGC are switched
    // off, and the jitter delay is set to 60.
    codecs_.Load(engine);
    engine.SetEcStatus(false);
    engine.SetNsStatus(false);
    engine.SetAgcStatus(false);
    engine.SetJitterDelay(60);
    return EngineState::kReady;
}

// Triggers set-up, so the table is loaded whenever the engine is ready. After a failed Init it
// returns the table that was never loaded.
const AudioCodecTable& MediaManager::codecs() const {
    EnsureEngine();
    return codecs_;
}

// LIFO pool of eight streams. Null once all are taken.
CMediaStream* MediaManager::AddTempStream() {
    if (freeTemp_.empty()) {
        LogError("AddTempStream()", "No more available temp stream!");
        return nullptr;
    }
    CMediaStream* s = freeTemp_.back();
    freeTemp_.pop_back();
    return s;
}

CMediaStream* MediaManager::AddVideoStream(const CMediaDes& des) {
    // First choice for any video description: the basic video stream, if it is free, not in use
    // and has a template.
    if (basicVideoFree_ && !videoInUse_ && basicVideo_->hasTemplate()) {
        basicVideoFree_ = false;
        videoInUse_ = true;
        return basicVideo_.get();
    }
    // Any direction other than sendonly falls back to a temporary stream, which may itself be
    // null.
    if (des.direction != e_dir_sendonly) {
        LogError("AddVideoStream()", "No more available video stream!");
        return AddTempStream();
    }
    if (freeVideo_.empty()) {
        LogError("AddVideoStream()", "No idle video stream!");
        return nullptr;
    }
    std::ostringstream lists;
    lists << "【Request List】 ";
    for (auto w : requestedWindows_) {
        lists << w << " ";
    }
    lists << "【Render List】 ";
    for (auto w : renderedWindows_) {
        lists << w << " ";
    }
    LogInfo("/********/", lists.str());
    // With no requested window, sendonly gets null even when conference streams are free.
    if (requestedWindows_.empty()) {
        return nullptr;
    }
    // The front window is not removed from requestedWindows_. Once it is in renderedWindows_, the
    // next sendonly request finds it there and returns null, until ReturnToPool removes it from
    // the render list.
    const uintptr_t window = requestedWindows_.front();
    if (std::find(renderedWindows_.begin(), renderedWindows_.end(), window) != renderedWindows_.end()) {
        LogError("AddAudioStream()", "Request window handle has been in render list!");
        LogError("AddVideoStream()", "Just Return ...");
        return nullptr;
    }
    auto* stream = static_cast<CVideoStream*>(freeVideo_.back());
    freeVideo_.pop_back();
    renderedWindows_.push_back(window);
    stream->SetVideoWindows(0, window);
    return stream;
}

// Null only when both this pool and the temporary pool are empty.
CMediaStream* MediaManager::TakeOrTemp(std::vector<CMediaStream*>& pool, const char* noneLeft) {
    if (pool.empty()) {
        LogError("AddAppStream()", noneLeft);
        return AddTempStream();
    }
    CMediaStream* s = pool.back();
    pool.pop_back();
    return s;
}

// Audio has only the basic stream. A second audio description, or any unknown kind, yields null,
// and SetRemoteDescriptions then returns -1.
CMediaStream* MediaManager::TakeFree(int kind, const CMediaDes& des) {
    switch (kind) {
        case e_media_audio:
            if (!basicAudioFree_) {
                return nullptr;
            }
            basicAudioFree_ = false;
            return basicAudio_.get();
        case e_media_video:
            return AddVideoStream(des);
        case e_media_application:
            return TakeOrTemp(freeApp_, "No more available Application stream!");
        case e_media_control:
            return TakeOrTemp(freeControl_, "No more available Control stream!");
        default:
            return nullptr;
    }
}

// The basic streams are tracked by flags, the rest by kind. Any kind not listed goes to the
// control pool. Returning a video stream also drops its render window. A stream already in its
// pool is not added twice.
void MediaManager::ReturnToPool(CMediaStream* s) {
    if (s == basicAudio_.get()) {
        basicAudioFree_ = true;
    } else if (s == basicVideo_.get()) {
        basicVideoFree_ = true;
        videoInUse_ = false;
    } else {
        std::vector<CMediaStream*>* pool = nullptr;
        switch (s->kind()) {
            case e_stream_video: {
                pool = &freeVideo_;
                const uintptr_t window = static_cast<CVideoStream*>(s)->renderWindow();
                renderedWindows_.erase(std::remove(renderedWindows_.begin(), renderedWindows_.end(), window),
                                       renderedWindows_.end());
                break;
            }
            case e_stream_temp:
                pool = &freeTemp_;
                break;
            case e_stream_app:
                pool = &freeApp_;
                break;
            default:
                pool = &freeControl_;
                break;
        }
        if (std::find(pool->begin(), pool->end(), s) == pool->end()) {
            pool->push_back(s);
        }
    }
}

// Bumping the serial voids any queued start: RunStartJob finishes a job only while its serial
// still matches. The flag also lets a pinhole that is already running see the cancel.
void MediaManager::StopStream(CMediaStream* s) {
    ++startSerial_[s];
    if (auto it = pendingCancel_.find(s); it != pendingCancel_.end()) {
        it->second->store(true);
        pendingCancel_.erase(it);
    }
    s->StopAll();
}

// Pairs list[i] with active_[i] by position. An answer always reuses the stream in that slot. An
// offer reuses it only if it is not temporary and its remote port is non-zero. Otherwise the
// stream goes to stopList_, is actually stopped at the next StartMedia, and the next stream slides
// into slot i to be tested. A -1 return keeps the changes made so far.
int MediaManager::SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) {
    EnsureEngine();
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    bool moved = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const CMediaDes& remote = list[i];
        bool handled = false;
        // Example: active [temp, audio] and an offer [audio]. At i=0 the temp stream is removed,
        // audio moves to slot 0 and is reused.
        while (i < active_.size()) {
            CMediaStream* s = active_[i];
            if (isAnswer || (s->kind() != e_stream_temp && s->remoteDes().port != 0)) {
                s->set_answer(isAnswer);
                if (!s->SetRemoteMediaDes(remote)) {
                    return -1;
                }
                handled = true;
                break;
            }
            // An offer meets a temporary stream or one never connected: replace it.
            stopList_.push_back(s);
            active_.erase(active_.begin() + static_cast<long>(i));
            moved = true;
        }
        if (handled) {
            continue;
        }
        // Here active_.size() equals i, so the new stream lands at index i.
        CMediaStream* s = TakeFree(remote.kind, remote);
        if (s == nullptr) {
            return -1;
        }
        s->set_answer(isAnswer);
        active_.push_back(s);
        if (!s->SetRemoteMediaDes(remote)) {
            return -1;
        }
    }
    // When a stream was moved, the surplus trim below is skipped.
    if (moved) {
        return 0;
    }
    // Example: active [audio, video] and a list of one. Video goes to the stop list and is stopped
    // at the next StartMedia.
    while (active_.size() > list.size()) {
        stopList_.push_back(active_.back());
        active_.pop_back();
    }
    return 0;
}

void MediaManager::GetLocalDescriptions(std::vector<CMediaDes>& list) {
    EnsureEngine();
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    // Activates the basic streams only when nothing is active. Later calls just list the active
    // streams and add nothing.
    if (active_.empty()) {
        if (basicAudioFree_) {
            basicAudioFree_ = false;
            active_.push_back(basicAudio_.get());
        } else {
            LogError("AddBasicAudioStream()", "There is no Basic audio Stream!");
        }
        if (basicVideo_->hasTemplate()) {
            if (basicVideoFree_) {
                basicVideoFree_ = false;
                active_.push_back(basicVideo_.get());
            } else {
                LogError("AddBasicVideoStream()", "There is no Basic video Stream!");
            }
        }
    }
    list.clear();
    for (CMediaStream* s : active_) {
        list.push_back(s->OfferDes());
    }
}

std::vector<CMediaDes> MediaManager::GetLocalDescriptions() {
    std::vector<CMediaDes> list;
    GetLocalDescriptions(list);
    return list;
}

// Same list as GetLocalDescriptions, but it claims nothing and changes no flag. With nothing
// active and the basic audio stream not free, audio is left out.
std::vector<CMediaDes> MediaManager::PeekLocalDescriptions() const {
    std::vector<CMediaDes> list;
    if (active_.empty()) {
        if (basicAudioFree_) {
            list.push_back(basicAudio_->OfferDes());
        }
        if (basicVideo_->hasTemplate() && basicVideoFree_) {
            list.push_back(basicVideo_->OfferDes());
        }
        return list;
    }
    for (const CMediaStream* s : active_) {
        list.push_back(s->OfferDes());
    }
    return list;
}

void MediaManager::PublishLocalDescriptionsNow() {
    // With no listener set, nothing is published.
    if (listener_) {
        listener_(PeekLocalDescriptions());
    }
}

void MediaManager::SetLocalDescriptionsListener(LocalDescriptionsListener listener) {
    MediaLockGuard hold(g_mediaLock);
    listener_ = std::move(listener);
    // A new listener gets the current list at once, not only after the next change.
    PublishLocalDescriptionsNow();
}

void MediaManager::SetLocalMediaDes(const CMediaDes& des) {
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    basicAudio_->SetLocalMediaDes(des);
}

CMediaDes MediaManager::BasicAudioTemplate() {
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->templateDes();
}

// Checks only the last codec entry. Example: [G.729, PCMU, PCMA] becomes four entries, and a
// second call sees telephone-event last and changes nothing.
void MediaManager::EnsureTelephoneEvent() {
    EnsureEngine();
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    CMediaDes des = basicAudio_->templateDes();
    if (des.audioCodecs.empty() || des.audioCodecs.back().mask != e_codec_telephone_event) {
        des.audioCodecs.push_back(AudioCodecEntry{e_codec_telephone_event, 20, e_pt_telephone_event});
        basicAudio_->SetLocalMediaDes(des);
    }
}

// Each start takes a new serial and cancels any earlier queued start of the same stream. Without a
// pinhole request, or without a pinhole function, the stream finishes starting right here, under
// the lock. Otherwise the job carries the serial and a fresh cancel flag to the worker.
void MediaManager::StartStream(CMediaStream* s) {
    const uint64_t serial = ++startSerial_[s];
    if (auto it = pendingCancel_.find(s); it != pendingCancel_.end()) {
        it->second->store(true);
        pendingCancel_.erase(it);
    }
    auto pinhole = s->PrepareStart();
    if (!pinhole || !env_.pinhole) {
        s->FinishStart();
        return;
    }
    StartJob job{s, serial, *pinhole, std::make_shared<std::atomic<bool>>(false)};
    pendingCancel_[s] = job.cancelled;
    {
        std::lock_guard<std::mutex> hold(jobLock_);
        jobs_.push_back(job);
    }
    jobSignal_.notify_all();
}

// The error boxes are shown only after StartMediaUnderLock has released g_mediaLock.
int MediaManager::StartMedia() {
    const int rc = StartMediaUnderLock();
    ShowPendingVideoErrors();
    return rc;
}

// Cleanup runs before the engine check, so stopped and refused streams are released even without
// an engine. A refused stream is dropped when it is temporary or either port is 0. A return of 0
// does not mean the streams run yet: starts that need a pinhole are only queued.
int MediaManager::StartMediaUnderLock() {
    const bool engineUp = EnsureEngine();
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    for (CMediaStream* s : stopList_) {
        StopStream(s);
        ReturnToPool(s);
    }
    stopList_.clear();
    for (auto it = active_.begin(); it != active_.end();) {
        CMediaStream* s = *it;
        const bool refused = s->localDes().refused;
        if (refused && (s->kind() == e_stream_temp || s->localDes().port == 0 || s->remoteDes().port == 0)) {
            StopStream(s);
            ReturnToPool(s);
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    if (!engineUp) {
        // Streams stay marked changed: nothing of theirs runs, and the call goes on without audio.
        LogError("StartMedia()", "no voice engine: media not started");
        return -1;
    }
    for (CMediaStream* s : active_) {
        // The changed flag is cleared before the start, so a start that throws is logged and not
        // retried by the next StartMedia.
        if (s->changed()) {
            s->set_changed(false);
            try {
                StartStream(s);
            } catch (const std::exception& e) {
                LogError("StartMedia()", e.what());
            }
        }
    }
    return 0;
}

// jobRunning_ is set in the same critical section that pops the job. WaitForStarts therefore never
// sees an empty queue while a job is still in progress.
void MediaManager::WorkerLoop() {
    workerOwner_.Bind();
    for (;;) {
        StartJob job;
        {
            std::unique_lock<std::mutex> hold(jobLock_);
            jobSignal_.wait(hold, [this] { return quit_ || !jobs_.empty(); });
            // Queued jobs are dropped on quit. The notify wakes any WaitForStarts caller.
            if (quit_) {
                jobs_.clear();
                jobRunning_ = false;
                jobSignal_.notify_all();
                return;
            }
            job = jobs_.front();
            jobs_.pop_front();
            jobRunning_ = true;
        }
        RunStartJob(job);
        ShowPendingVideoErrors();
        {
            std::lock_guard<std::mutex> hold(jobLock_);
            jobRunning_ = false;
        }
        jobSignal_.notify_all();
    }
}

// The pinhole runs without g_mediaLock, and its return value is not used. Example: a job queued
// with serial 3 after which StopStream bumps the serial to 4 is skipped, even if the pinhole
// finished.
void MediaManager::RunStartJob(const StartJob& job) {
    workerOwner_.AssertOwner("MediaManager::RunStartJob");
    if (!job.cancelled->load()) {
        env_.pinhole(job.pinhole.local, job.pinhole.remote, *job.cancelled);
    }
    MediaLockGuard media(g_mediaLock);
    if (!job.cancelled->load() && startSerial_[job.stream] == job.serial) {
        pendingCancel_.erase(job.stream);
        try {
            job.stream->FinishStart();
        } catch (const std::exception& e) {
            LogError("StartMedia()", e.what());
        }
    }
}

// Also true after shutdown, since the worker clears the queue.
bool MediaManager::WaitForStarts(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(jobLock_);
    return jobSignal_.wait_for(hold, timeout, [this] { return jobs_.empty() && !jobRunning_; });
}

// Afterwards active_ is empty, so the published list again offers the basic streams that are free.
void MediaManager::StopAllMedia() {
    MediaLockGuard hold(g_mediaLock);
    PublishOnReturn publish(*this);
    for (CMediaStream* s : stopList_) {
        StopStream(s);
        ReturnToPool(s);
    }
    stopList_.clear();
    for (CMediaStream* s : active_) {
        StopStream(s);
        ReturnToPool(s);
    }
    active_.clear();
    requestedWindows_.clear();
    renderedWindows_.clear();
    videoInUse_ = false;
}

int MediaManager::PlayFile(const std::string& path, bool loop) {
    if (!EnsureEngine()) {
        return -1;
    }
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->PlayFile(path, loop);
}

// Reads the engine state before taking the lock. Returns 0 for an engine that is unset or failed.
int MediaManager::StopPlayFile() {
    if (engineState_.load(std::memory_order_acquire) != EngineState::kReady) {
        return 0;  // nothing can be playing on an engine that was never set up
    }
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->StopPlayFile();
}

int MediaManager::StopFilePlayOnChannel() {
    return StopPlayFile();
}

int MediaManager::SendDtmf(int digit) {
    if (!EnsureEngine()) {
        return -1;
    }
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->SendDtmf(digit);
}

// Once a device has been counted, later calls return true without listing again. The count is
// checked again after the listing because another thread may have found a device meanwhile. Only
// the first device with a usable format is taken.
bool MediaManager::HasVideoDevice() {
    {
        MediaLockGuard hold(g_mediaLock);
        if (videoDeviceCount_ > 0) {
            return true;
        }
    }
    // The device monitor may take a while: it runs without the lock.
    std::vector<VideoCaptureDevice> devices;
    if (env_.videoDevices) {
        devices = env_.videoDevices();
    }
    MediaLockGuard hold(g_mediaLock);
    if (videoDeviceCount_ > 0) {
        return true;
    }
    for (const VideoCaptureDevice& d : devices) {
        if (!HasUsableFormat(d)) {
            continue;
        }
        ++videoDeviceCount_;
        // The preview's format: the device's own picture size (QCIF before CIF) at 15 frames/s.
        const bool qcif = CaptureFormatFor(d, 176, 15).has_value();
        basicVideo_->SetDefaultFormat(VideoCodecEntry{e_video_h263, qcif ? e_size_qcif : e_size_cif, 150});
        basicVideo_->SetCaptureDevice(d);
        break;
    }
    return videoDeviceCount_ > 0;
}

// Error boxes raised while the preview starts are shown after the lock is released.
int MediaManager::StartVideoPreview(uintptr_t captureWindow, uintptr_t renderWindow) {
    int rc;
    {
        MediaLockGuard hold(g_mediaLock);
        basicVideo_->SetVideoWindows(captureWindow, renderWindow);
        rc = basicVideo_->StartPreview();
    }
    ShowPendingVideoErrors();
    return rc;
}

int MediaManager::StopVideoPreview() {
    MediaLockGuard hold(g_mediaLock);
    return basicVideo_->StopPreview();
}

// Swapping under the lock empties the queue, so each text is shown once and boxes waiting for the
// user hold no lock.
void MediaManager::ShowPendingVideoErrors() {
    std::vector<std::string> texts;
    {
        MediaLockGuard hold(g_mediaLock);
        texts.swap(pendingVideoErrors_);
    }
    for (const std::string& text : texts) {
        ShowMessageBox(text, "DirectShow Error Message", MB_OK | MB_ICONERROR);
    }
}

void MediaManager::SetSpeakerEnabled(bool enabled) {
    MediaLockGuard hold(g_mediaLock);
    basicAudio_->SetSpeakerEnabled(enabled);
}

void MediaManager::SetInputDevice(int index) {
    MediaLockGuard hold(g_mediaLock);
    basicAudio_->SetInputDevice(index);
}

void MediaManager::SetOutputDevice(int index) {
    MediaLockGuard hold(g_mediaLock);
    basicAudio_->SetOutputDevice(index);
}

int MediaManager::StartTX() {
    if (!EnsureEngine()) {
        return -1;
    }
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->StartTX();
}

int MediaManager::StartRX() {
    if (!EnsureEngine()) {
        return -1;
    }
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->StartRX();
}

// Stopping does not set the engine up first, unlike StartTX and StartRX.
int MediaManager::StopTX() {
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->StopTX();
}

int MediaManager::StopRX() {
    MediaLockGuard hold(g_mediaLock);
    return basicAudio_->StopRX();
}
