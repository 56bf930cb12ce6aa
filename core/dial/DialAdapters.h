// The program's objects behind the dial logic's ports: SIP_Control, the media manager, the web
// back-end client, the call's sounds over the voice engine's file player, and the timers; and
// DialEngines, which holds them all for one dial service.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dial/DialPorts.h"
#include "core/dial/MailboxTimers.h"

class SIP_Control;
class MediaManager;
class LocalSetup;
class WebServerInterface;
class WaveSoundPlayer;

class SipControlDialSip : public DialSip {
public:
    explicit SipControlDialSip(SIP_Control& sip) : sip_(sip) {}
    bool IsRegistered() override;
    int Execute(const SipCommand& command) override;
    void SetPeerNumber(const std::string& number) override;
    std::string GetPeerNumber() override;
    bool FindActiveLine(int& lineId) override;
    bool FindTalkingLine(int& lineId) override;
    bool HasActiveLine() override;
    bool HasIncomingLine() override;
    bool HasTalkingLine() override;
    int SendInfo(int lineId) override;
    void SetExpires(int seconds) override;

private:
    SIP_Control& sip_;
};

class MediaManagerDialMedia : public DialMedia {
public:
    // busyTonePath: the busy tone file; empty means "res/busy.wav" of the program folder (the
    // current directory), or a tone made at first use when that file is missing.
    MediaManagerDialMedia(MediaManager& manager, LocalSetup& setup, std::string busyTonePath = {});
    ~MediaManagerDialMedia() override;

    void PrepareEngine() override;
    int StartMedia() override;
    void StopAllMedia() override;
    void PlayBusyTone() override;
    void StopFilePlay() override;
    int SendDtmf(int digit) override;
    void SetSpeakerEnabled(bool enabled) override;
    void StartReceive() override;
    void StopReceive() override;
    void SetDevices(int playback, int record) override;
    bool IsReceiving() override;
    bool HasVideoDevice() override;
    int StartVideoPreview(uintptr_t localWindow, uintptr_t remoteWindow) override;
    void StartLocalAudioPort(std::function<void()> done) override;

    const std::string& BusyTonePath();

private:
    MediaManager& manager_;
    LocalSetup& setup_;
    std::string busyTonePath_;
    void PortWorkerLoop();

    // One worker draws the local audio ports (a STUN exchange each), in the order asked.
    std::mutex portLock_;
    std::condition_variable portWake_;
    std::deque<std::function<void()>> portRequests_;
    bool portStop_ = false;
    std::thread portWorker_;
};

class WebServerDialWeb : public DialWeb {
public:
    explicit WebServerDialWeb(WebServerInterface& web) : web_(web) {}
    void RequestCallback(const std::string& number) override;
    void DownloadContacts() override;
    void JsonLoginAsync() override;
    void GetProvinces() override;
    void GetCities(const std::string& province) override;
    bool TakeNewOffer(std::string& offer) override;
    std::string SiteBase() override;
    void OpenCallDetailPage() override;

private:
    WebServerInterface& web_;
};

// The sounds of a call, played by the voice engine's file player on a thread of its own.
class WaveDialSounds : public DialSounds {
public:
    WaveDialSounds();
    ~WaveDialSounds() override;

    void Play(const std::string& key, const std::string& wave, bool loop) override;
    void Stop() override;

private:
    std::unique_ptr<WaveSoundPlayer> player_;
};

// The engines behind one dial service.
class DialEngines {
public:
    // post hands work to the UI thread (the core's mailbox).
    DialEngines(SIP_Control& sip, MediaManager& media, LocalSetup& setup, WebServerInterface& web,
                std::function<bool(std::function<void()>)> post);
    ~DialEngines();

    SipControlDialSip sip;
    MediaManagerDialMedia media;
    WebServerDialWeb web;
    MailboxTimers timers;
    WaveDialSounds sounds;
    WaveDialSounds notices;
};

// The 8 kHz mono busy tone (450 Hz, 350 ms on, 350 ms off) as WAVE bytes.
std::string MakeBusyToneWav();
