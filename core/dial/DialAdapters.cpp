// The program's objects behind the dial logic's ports.
#include "core/dial/DialAdapters.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "media/LocalAudioSetup.h"
#include "media/MediaLock.h"
#include "media/MediaManager.h"
#include "media/WaveSoundPlayer.h"
#include "platform/AtomicFile.h"
#include "sip/stack/SIP_Control.h"
#include "web/WebServerInterface.h"

// ------------------------------------------------------------------ SIP

bool SipControlDialSip::IsRegistered() {
    // Each SIP port method passes its arguments and result straight through to SIP_Control.
    return sip_.IsRegistered();
}
int SipControlDialSip::Execute(const SipCommand& command) {
    return sip_.ExecuteCommand(&command);
}
void SipControlDialSip::SetPeerNumber(const std::string& number) {
    sip_.SetPeerNumber(number);
}
std::string SipControlDialSip::GetPeerNumber() {
    return sip_.GetPeerNumber();
}
bool SipControlDialSip::FindActiveLine(int& lineId) {
    return sip_.FindActiveLine(lineId);
}
bool SipControlDialSip::FindTalkingLine(int& lineId) {
    return sip_.FindTalkingLine(lineId);
}
bool SipControlDialSip::HasActiveLine() {
    return sip_.HasActiveLine();
}
bool SipControlDialSip::HasIncomingLine() {
    return sip_.HasIncomingLine();
}
bool SipControlDialSip::HasTalkingLine() {
    return sip_.HasTalkingLine();
}
int SipControlDialSip::SendInfo(int lineId) {
    return sip_.SendInfo(lineId);
}
void SipControlDialSip::SetExpires(int seconds) {
    sip_.SetExpires(seconds);
}

// ------------------------------------------------------------------ media

namespace {

// Writes the low `bytes` bytes of value, least significant first, as the WAVE header and 16-bit
// samples require.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string MakeBusyToneWav() {
    constexpr int kRate = 8000;
    // At 8000 Hz a 700 ms period is 5600 samples; the first 2800 (350 ms) carry the tone and the
    // rest are silence.
    constexpr int kPeriod = kRate * 700 / 1000;
    constexpr int kOn = kRate * 350 / 1000;
    std::string pcm;
    for (int i = 0; i < kPeriod; ++i) {
        // The peak is 0.4 of full scale, about 13106; casting to int16 and then to uint16 keeps
        // the two's-complement bits of negative samples.
        const double v = i < kOn ? 0.4 * std::sin(2 * M_PI * 450.0 * i / kRate) : 0.0;
        PutLe(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
    }
    std::string wav = "RIFF";
    // The RIFF size counts the 36 header bytes after this field plus the data: one period of 11200
    // bytes gives 11236.
    PutLe(wav, static_cast<std::uint32_t>(36 + pcm.size()), 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);  // PCM
    PutLe(wav, 1, 2);  // mono
    PutLe(wav, kRate, 4);
    // The byte rate is the rate times 2 bytes per mono 16-bit sample, 16000; the next two fields
    // give block align 2 and 16 bits per sample.
    PutLe(wav, kRate * 2, 4);
    PutLe(wav, 2, 2);
    PutLe(wav, 16, 2);
    wav += "data";
    PutLe(wav, static_cast<std::uint32_t>(pcm.size()), 4);
    return wav + pcm;
}

MediaManagerDialMedia::MediaManagerDialMedia(MediaManager& manager, LocalSetup& setup,
                                             std::string busyTonePath)
    : manager_(manager), setup_(setup), busyTonePath_(std::move(busyTonePath)) {
    // Started in the body, after every member is constructed, so the loop finds the lock, the
    // queue and the flag ready.
    portWorker_ = std::thread([this] { PortWorkerLoop(); });
}

MediaManagerDialMedia::~MediaManagerDialMedia() {
    {
        std::lock_guard<std::mutex> hold(portLock_);
        portStop_ = true;
        portRequests_.clear();  // requests not started are dropped; a running one finishes
    }
    portWake_.notify_all();
    // Joining waits for a running InitialAudioPort to return; the dropped callbacks are never
    // called.
    portWorker_.join();
}

void MediaManagerDialMedia::PortWorkerLoop() {
    for (;;) {
        std::function<void()> done;
        {
            std::unique_lock<std::mutex> hold(portLock_);
            // Wakes for a request or for shutdown; the stop flag is checked first, so pending
            // requests are abandoned once portStop_ is set.
            portWake_.wait(hold, [this] { return portStop_ || !portRequests_.empty(); });
            if (portStop_) {
                return;
            }
            done = std::move(portRequests_.front());
            portRequests_.pop_front();
        }
        // The port setup and its callback run on the worker thread, outside portLock_, so new
        // requests can be queued meanwhile; done is not called on the caller's thread.
        InitialAudioPort(manager_, setup_);
        done();
    }
}

const std::string& MediaManagerDialMedia::BusyTonePath() {
    // A path given to the constructor, or one found earlier, is reused without checking the file
    // again.
    if (!busyTonePath_.empty()) {
        return busyTonePath_;
    }
    if (::access("res/busy.wav", R_OK) == 0) {
        busyTonePath_ = "res/busy.wav";
        return busyTonePath_;
    }
    // Without res/busy.wav the tone is generated into XDG_RUNTIME_DIR, or into /tmp when that
    // variable is unset or empty, under a name holding the user id.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime ? runtime : "/tmp";
    const std::string path = folder + "/quillo-busy-" + std::to_string(::getuid()) + ".wav";
    // If the write fails, the cached path stays empty, so the next call tries again and this call
    // hands back an empty path.
    if (platform::WriteFileAtomically(path, MakeBusyToneWav(), 0600)) {
        busyTonePath_ = path;
    }
    return busyTonePath_;
}

void MediaManagerDialMedia::PrepareEngine() {
    manager_.PrepareEngine();
}
int MediaManagerDialMedia::StartMedia() {
    return manager_.StartMedia();
}
void MediaManagerDialMedia::StopAllMedia() {
    manager_.StopAllMedia();
}
void MediaManagerDialMedia::PlayBusyTone() {
    manager_.PlayFile(BusyTonePath(), true);
}
void MediaManagerDialMedia::StopFilePlay() {
    // Both the channel's file play and the local file play are stopped.
    manager_.StopFilePlayOnChannel();
    manager_.StopPlayFile();
}
int MediaManagerDialMedia::SendDtmf(int digit) {
    return manager_.SendDtmf(digit);
}
void MediaManagerDialMedia::SetSpeakerEnabled(bool enabled) {
    manager_.SetSpeakerEnabled(enabled);
}
void MediaManagerDialMedia::StartReceive() {
    manager_.StartRX();
}
void MediaManagerDialMedia::StopReceive() {
    manager_.StopRX();
}
void MediaManagerDialMedia::SetDevices(int playback, int record) {
    // Mind the order of the arguments: record goes to the input device and playback to the output
    // device.
    manager_.SetInputDevice(record);
    manager_.SetOutputDevice(playback);
}
bool MediaManagerDialMedia::IsReceiving() {
    // The receiving flag is read while g_mediaLock is held.
    MediaLockGuard hold(g_mediaLock);
    return manager_.basicAudio().receiving();
}
bool MediaManagerDialMedia::HasVideoDevice() {
    return manager_.HasVideoDevice();
}
int MediaManagerDialMedia::StartVideoPreview(uintptr_t localWindow, uintptr_t remoteWindow) {
    return manager_.StartVideoPreview(localWindow, remoteWindow);
}

void MediaManagerDialMedia::StartLocalAudioPort(std::function<void()> done) {
    {
        std::lock_guard<std::mutex> hold(portLock_);
        // Requests queue in the order asked and the worker serves them one at a time, calling each
        // done after its port setup.
        portRequests_.push_back(std::move(done));
    }
    portWake_.notify_one();
}

// ------------------------------------------------------------------ web

void WebServerDialWeb::RequestCallback(const std::string& number) {
    // The web port methods forward to WebServerInterface; SiteBase maps to GetSiteBase.
    web_.RequestCallback(number);
}
void WebServerDialWeb::DownloadContacts() {
    web_.DownloadContacts();
}
void WebServerDialWeb::JsonLoginAsync() {
    web_.JsonLoginAsync();
}
void WebServerDialWeb::GetProvinces() {
    web_.GetProvinces();
}
void WebServerDialWeb::GetCities(const std::string& province) {
    web_.GetCities(province);
}
bool WebServerDialWeb::TakeNewOffer(std::string& offer) {
    return web_.TakeNewOffer(offer);
}
std::string WebServerDialWeb::SiteBase() {
    return web_.GetSiteBase();
}
void WebServerDialWeb::OpenCallDetailPage() {
    web_.OpenCallDetailPage();
}

// ------------------------------------------------------------------ sounds

WaveDialSounds::WaveDialSounds() = default;

WaveDialSounds::~WaveDialSounds() = default;

void WaveDialSounds::Play(const std::string& key, const std::string& wave, bool loop) {
    // The player (and GStreamer with it) starts with the first sound, not with the program;
    // silence needs none.
    if (!player_) {
        if (wave.empty()) {
            return;
        }
        player_ = std::make_unique<WaveSoundPlayer>();
    }
    player_->Play(key, wave, loop);
}

void WaveDialSounds::Stop() {
    // Calling Stop before any sound has played does nothing, since no player exists yet.
    if (player_) {
        player_->Stop();
    }
}

// ------------------------------------------------------------------ all of them

DialEngines::DialEngines(SIP_Control& sipControl, MediaManager& manager, LocalSetup& setup,
                         WebServerInterface& webClient, std::function<bool(std::function<void()>)> post)
    : sip(sipControl), media(manager, setup), web(webClient), timers(std::move(post)) {}

// Members are destroyed in reverse order: notices and sounds go first, and media joins its port
// worker before sip is destroyed.
DialEngines::~DialEngines() = default;
