// What the dial panel's call logic (DialController) uses around it, as narrow interfaces: the SIP
// stack, the media manager, the web back end, the timers and sounds of a call, and its host (the
// dial service, which shows what it decides in the panel's window). The program puts the real
// objects behind them (DialAdapters.h, DialService); tests put fakes.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "core/dial/DialView.h"
#include "sip/stack/SipCommand.h"

class DialSip {
public:
    virtual ~DialSip() = default;
    virtual bool IsRegistered() = 0;
    virtual int Execute(const SipCommand& command) = 0;
    virtual void SetPeerNumber(const std::string& number) = 0;
    virtual std::string GetPeerNumber() = 0;
    virtual bool FindActiveLine(int& lineId) = 0;
    virtual bool FindTalkingLine(int& lineId) = 0;
    virtual bool HasActiveLine() = 0;
    virtual bool HasIncomingLine() = 0;
    virtual bool HasTalkingLine() = 0;
    virtual int SendInfo(int lineId) = 0;
    virtual void SetExpires(int seconds) = 0;
};

class DialMedia {
public:
    virtual ~DialMedia() = default;
    // Starts the voice engine's slow set-up off the calling thread, well before the first call.
    virtual void PrepareEngine() {}
    virtual int StartMedia() = 0;
    virtual void StopAllMedia() = 0;
    // The busy tone, looping, on the playback device.
    virtual void PlayBusyTone() = 0;
    // StopFilePlayOnChannel, then StopPlayFile.
    virtual void StopFilePlay() = 0;
    virtual int SendDtmf(int digit) = 0;
    virtual void SetSpeakerEnabled(bool enabled) = 0;
    virtual void StartReceive() = 0;
    virtual void StopReceive() = 0;
    virtual void SetDevices(int playback, int record) = 0;
    // True while the basic audio stream receives (a call's audio runs).
    virtual bool IsReceiving() = 0;
    virtual bool HasVideoDevice() = 0;
    // The local preview of the camera in the video window's local picture; negative on failure.
    virtual int StartVideoPreview(uintptr_t localWindow, uintptr_t remoteWindow) = 0;
    // Draws a fresh local audio port (STUN included) off the calling thread; `done` runs on a
    // worker thread when the local audio description is ready.
    virtual void StartLocalAudioPort(std::function<void()> done) = 0;
};

class DialWeb {
public:
    virtual ~DialWeb() = default;
    virtual void RequestCallback(const std::string& number) = 0;
    virtual void DownloadContacts() = 0;
    virtual void JsonLoginAsync() = 0;
    virtual void GetProvinces() = 0;
    virtual void GetCities(const std::string& province) = 0;
    virtual bool TakeNewOffer(std::string& offer) = 0;
    // The operator's site ("http://host:port/"), for the mobile download link.
    virtual std::string SiteBase() = 0;
    virtual void OpenCallDetailPage() = 0;
};

// The timers of a call, by id (UI thread). A started timer fires every `elapseMs` until stopped, as
// a window timer does; starting a running id starts it anew.
class DialTimers {
public:
    virtual ~DialTimers() = default;
    // What runs on the UI thread when a timer fires (null: nothing).
    virtual void SetHandler(std::function<void(int id)> fire) = 0;
    virtual void Start(int id, int elapseMs) = 0;
    virtual void Stop(int id) = 0;
    virtual bool Running(int id) = 0;
};

// PlaySound for the dial logic (UI thread): WAVE bytes played without waiting; a new sound
// replaces the one playing; empty bytes are silence.
class DialSounds {
public:
    virtual ~DialSounds() = default;
    // key names the resource ("program-203", "skin-4001").
    virtual void Play(const std::string& key, const std::string& wave, bool loop) = 0;
    virtual void Stop() = 0;
};

// The logic's surroundings on the UI thread: the panel's window (what DialView declares), its
// timers and sounds, the main window and the settings. The dial service is the host; it hands what
// concerns the window to the attached panel and keeps the status line while none is attached.
class DialHost : public DialView {
public:
    virtual bool IsNumberInPhoneBook(const std::string& number) = 0;

    // Timers of the panel, by id.
    virtual void StartTimer(int id, int elapseMs) = 0;
    virtual void StopTimer(int id) = 0;

    // PlaySound: a WAVE of the program (ringback 203, ring 204, key click 202) or of the skin
    // library (key tones, announcements); a new sound replaces the one playing.
    virtual void PlayProgramSound(int id, bool loop) = 0;
    virtual void PlaySkinSound(int id) = 0;
    virtual void StopSound() = 0;

    // The main window and the application.
    virtual bool SipMode() = 0;
    virtual bool AutoAddDialedNumber() = 0;
    virtual void SaveCity(const std::string& city) = 0;
    virtual void SelectDialPageAndRaise() = 0;
    virtual void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual void ShowWeatherDialog() = 0;
    virtual void ShowCommunityPage(bool show) = 0;

    // The local time now.
    virtual std::tm LocalNow() = 0;
};
