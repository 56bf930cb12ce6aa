// The media manager: owns every media stream, hands out streams for the descriptions of an offer
// or answer, and turns negotiated descriptions into running media.
//
// Threads: every public operation takes g_mediaLock (UI thread, SIP receive thread, login
// worker). The SIP stack never enters the manager while it holds its own lock: it reads our
// local descriptions from what we publish to its SDP bridge, and applies the peer's SDP after
// unlocking. A stream whose start needs a NAT pinhole is started by the manager's own worker:
// StartMedia stops the stream, queues {stream, pinhole}, and returns; the worker runs the
// pinhole without the lock, then takes the lock and starts the stream unless it was stopped or
// restarted meanwhile. Nothing here waits for the network while holding the lock.
// Owners (checked in debug builds): the start worker runs the queued starts; the engine's
// set-up runs once, on whichever thread comes first, under engineSetUp_.
//
//   free pool --SetRemoteDescriptions/GetLocalDescriptions--> active
//   active --offer meets a temporary stream / surplus--> stop list --StartMedia--> free pool
//   active --changed: StartMedia--> [pinhole on worker] --> running ; StopAllMedia --> free pool
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/OwnedMutex.h"
#include "Common/OwnerThread.h"
#include "media/AudioCodecTable.h"
#include "media/CAppStream.h"
#include "media/CAudioStream.h"
#include "media/CControlStream.h"
#include "media/CTempStream.h"
#include "media/CVideoStream.h"
#include "media/MediaEnvironment.h"
#include "sdp/CSdpMediaBridge.h"

// Also the SIP stack's media target: wrap it in a CSdpMediaBridge for SIP_Control::SetMedia.
// The stack applies SDP through it; starting and stopping media stays with the caller
// (StartMedia on e_call_connected / e_call_acked / e_call_modify, StopAllMedia at the end).
class MediaManager : public ISipMediaTarget {
public:
    explicit MediaManager(MediaEnvironment env = MediaEnvironment::Process());
    // DestroyMediaManager: stops all media and terminates the engine.
    ~MediaManager() override;
    MediaManager(const MediaManager&) = delete;
    MediaManager& operator=(const MediaManager&) = delete;

    // The voice engine is set up on first use, not at construction (GStreamer's plug-in registry
    // takes most of a second on a first run): one Init, before any other engine call, whichever
    // operation and thread comes first; a caller that meets a set-up in progress waits for it.
    // PrepareEngine starts that set-up on a background thread (once) so that the first call
    // rarely waits; callable from any thread. A failed Init is logged once and not retried:
    // operations that need the engine then return -1.
    void PrepareEngine();

    // UI side.
    int StartMedia();
    void StopAllMedia();
    int PlayFile(const std::string& path, bool loop);
    int StopPlayFile();  // also stops the engine's file play (a looping tone really ends)
    int StopFilePlayOnChannel();
    int SendDtmf(int digit);  // 0-9, 10 '*', 11 '#'
    // Looks for capture devices while none is known; the first usable one goes to the basic video
    // stream, with its default format for the preview.
    bool HasVideoDevice();
    // The basic video stream's pictures: the local preview of the capture device in
    // captureWindow (the peer's picture, later, in renderWindow); a negative code on failure.
    int StartVideoPreview(uintptr_t captureWindow, uintptr_t renderWindow);
    int StopVideoPreview();
    void SetSpeakerEnabled(bool enabled);
    void SetInputDevice(int index);
    void SetOutputDevice(int index);
    int StartTX();
    int StartRX();
    int StopTX();
    int StopRX();

    // SIP side.
    int SetRemoteDescriptions(const std::vector<CMediaDes>& list, bool isAnswer) override;
    void GetLocalDescriptions(std::vector<CMediaDes>& list);
    std::vector<CMediaDes> GetLocalDescriptions() override;
    // Called under g_mediaLock with what GetLocalDescriptions would list, whenever that changes.
    void SetLocalDescriptionsListener(LocalDescriptionsListener listener) override;
    void SetLocalMediaDes(const CMediaDes& des);  // the basic audio stream's template
    CMediaDes BasicAudioTemplate();
    // The audio template's telephone-event entry ({128, 20, 101}) unless it is already last.
    void EnsureTelephoneEvent();

    // Waits until every queued stream start has run; false on time-out.
    bool WaitForStarts(std::chrono::milliseconds timeout);

    const AudioCodecTable& codecs() const;
    MediaEnvironment& environment() { return env_; }
    // For inspection under g_mediaLock (tests, the dial panel's speaker state).
    CAudioStream& basicAudio() { return *basicAudio_; }
    CVideoStream& basicVideo() { return *basicVideo_; }
    const std::vector<CMediaStream*>& activeStreams() const { return active_; }

private:
    struct StartJob {
        CMediaStream* stream = nullptr;
        uint64_t serial = 0;
        PinholeRequest pinhole;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    CMediaStream* TakeFree(int kind, const CMediaDes& des);
    CMediaStream* AddVideoStream(const CMediaDes& des);
    CMediaStream* AddTempStream();
    // A stream of the pool, or (logging `noneLeft`) a temporary one.
    CMediaStream* TakeOrTemp(std::vector<CMediaStream*>& pool, const char* noneLeft);
    void ReturnToPool(CMediaStream* stream);
    void StopStream(CMediaStream* stream);  // StopAll, and any queued start of it is void
    void StartStream(CMediaStream* stream);
    void WorkerLoop();
    int StartMediaUnderLock();
    // Shows the video graphs' queued error boxes; called without g_mediaLock, so that a box
    // waiting for the user holds up no media operation.
    void ShowPendingVideoErrors();
    // The pinhole of one queued start, then the start itself unless it was called off.
    void RunStartJob(const StartJob& job);
    // GetLocalDescriptions' list without activating anything (g_mediaLock held).
    std::vector<CMediaDes> PeekLocalDescriptions() const;
    // Hands that list to the listener; every operation that may change it does so before it
    // returns, through a PublishOnReturn declared after its lock guard (g_mediaLock held).
    void PublishLocalDescriptionsNow();
    class PublishOnReturn;
    enum class EngineState { kUnset, kReady, kFailed };
    // Sets the engine up and reads its codecs, once; every operation that needs either calls it
    // first, so Init is the engine's first call. Runs without g_mediaLock unless the caller
    // already holds it. False when the engine could not be set up.
    bool EnsureEngine() const;
    EngineState SetUpEngine() const;  // Init, the codec table, the four tuning calls

    MediaEnvironment env_;
    mutable COMM::OwnedMutex engineSetUp_;  // taken after g_mediaLock, never before it
    mutable AudioCodecTable codecs_;        // written once, under engineSetUp_, before engineState_
    mutable std::atomic<EngineState> engineState_{EngineState::kUnset};
    std::thread engineStarter_;  // PrepareEngine's thread; guarded by jobLock_
    std::unique_ptr<CAudioStream> basicAudio_;
    std::unique_ptr<CVideoStream> basicVideo_;
    std::vector<std::unique_ptr<CVideoStream>> videoStreams_;
    std::vector<std::unique_ptr<CTempStream>> tempStreams_;
    std::vector<std::unique_ptr<CAppStream>> appStreams_;
    std::unique_ptr<CControlStream> controlStream_;

    bool basicAudioFree_ = true;
    bool basicVideoFree_ = true;
    std::vector<CMediaStream*> freeVideo_, freeTemp_, freeApp_, freeControl_;
    std::vector<CMediaStream*> active_;
    std::vector<CMediaStream*> stopList_;
    std::vector<uintptr_t> requestedWindows_;
    std::vector<uintptr_t> renderedWindows_;
    bool videoInUse_ = false;
    int videoDeviceCount_ = 0;
    std::vector<std::string> pendingVideoErrors_;  // guarded by g_mediaLock
    std::map<CMediaStream*, uint64_t> startSerial_;
    std::map<CMediaStream*, std::shared_ptr<std::atomic<bool>>> pendingCancel_;
    LocalDescriptionsListener listener_;

    // The start worker.
    std::mutex jobLock_;
    std::condition_variable jobSignal_;
    std::deque<StartJob> jobs_;
    bool jobRunning_ = false;
    bool quit_ = false;
    std::thread worker_;
    COMM::OwnerThread workerOwner_;
};
