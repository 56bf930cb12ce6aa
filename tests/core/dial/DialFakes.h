// Fakes of the dial logic's ports: a SIP stack whose lines the test sets, a media manager, a web
// client and a panel window that record what was asked of them, with timers driven by hand.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/dial/DialPorts.h"

// Each query reports a flag the test sets directly. FindActiveLine and FindTalkingLine write
// activeLine into the out parameter only when their flag is true; otherwise they leave the
// caller's variable untouched, so the caller has to check the returned bool.
struct FakeSip : DialSip {
    bool registered = true;
    bool active = false;
    bool incoming = false;
    bool talking = false;
    int activeLine = 1112;  // what FindActiveLine reports when active
    std::string peer = "13900000001";
    // Every Execute call is appended in order, so a test can compare the whole sequence;
    // CommandTypes reduces it to the type numbers.
    std::vector<SipCommand> commands;
    std::vector<int> infos;
    // Holds the last value passed to SetExpires, starting at 360 when the logic never sets one.
    int expires = 360;
    // Records what the logic passed to SetPeerNumber. It is separate from peer, so setting a
    // number never changes what GetPeerNumber returns.
    std::string peerNumberSet;

    bool IsRegistered() override { return registered; }
    // A hang-up ends the line at once (the real stack's release event follows separately).
    int Execute(const SipCommand& c) override {
        commands.push_back(c);
        // A hang-up clears active, talking and incoming together, so every later Has and Find
        // query reports no line. Any other command type is only recorded and leaves the flags as
        // they were.
        if (c.type == SipCommand::e_cmd_hang_up) {
            active = talking = incoming = false;
        }
        return 0;
    }
    void SetPeerNumber(const std::string& n) override { peerNumberSet = n; }
    std::string GetPeerNumber() override { return peer; }
    bool FindActiveLine(int& line) override {
        if (active) {
            line = activeLine;
        }
        return active;
    }
    // A talking line reports the same number as the active line, because both read activeLine.
    bool FindTalkingLine(int& line) override {
        if (talking) {
            line = activeLine;
        }
        return talking;
    }
    bool HasActiveLine() override { return active; }
    bool HasIncomingLine() override { return incoming; }
    bool HasTalkingLine() override { return talking; }
    int SendInfo(int line) override {
        infos.push_back(line);
        return 0;
    }
    void SetExpires(int s) override { expires = s; }

    std::vector<int> CommandTypes() const {
        std::vector<int> t;
        for (const auto& c : commands) {
            t.push_back(c.type);
        }
        return t;
    }
};

// Each call is logged by name in the order made. Called checks only whether an entry exists
// anywhere, not how often or when it was made.
struct FakeMedia : DialMedia {
    std::vector<std::string> calls;
    bool receiving = false;
    bool throwOnStart = false;
    std::vector<std::function<void()>> pendingPorts;

    // The call is recorded before the throw, so calls shows a failed start attempt as well.
    int StartMedia() override {
        calls.push_back("StartMedia");
        if (throwOnStart) {
            throw std::runtime_error("engine gone");
        }
        return 0;
    }
    void StopAllMedia() override { calls.push_back("StopAllMedia"); }
    void PlayBusyTone() override { calls.push_back("PlayBusyTone"); }
    void StopFilePlay() override { calls.push_back("StopFilePlay"); }
    int SendDtmf(int d) override {
        calls.push_back("SendDtmf " + std::to_string(d));
        return 0;
    }
    void SetSpeakerEnabled(bool e) override { calls.push_back(std::string("Speaker ") + (e ? "on" : "off")); }
    void StartReceive() override { calls.push_back("StartRX"); }
    void StopReceive() override { calls.push_back("StopRX"); }
    void SetDevices(int p, int r) override {
        calls.push_back("Devices " + std::to_string(p) + " " + std::to_string(r));
    }
    bool IsReceiving() override { return receiving; }
    bool HasVideoDevice() override { return hasVideoDevice; }
    int StartVideoPreview(uintptr_t local, uintptr_t remote) override {
        calls.push_back("StartVideoPreview " + std::to_string(local) + " " + std::to_string(remote));
        return 0;
    }
    bool hasVideoDevice = false;
    // The callback is not run here but stays in pendingPorts until FinishPorts runs, which stands
    // in for a worker that finishes later.
    void StartLocalAudioPort(std::function<void()> done) override {
        calls.push_back("LocalAudioPort");
        pendingPorts.push_back(std::move(done));
    }
    // Finishes every port set-up asked for so far (as the worker would).
    void FinishPorts() {
        // The list is moved out and then cleared, because a moved-from vector is valid but
        // unspecified. A port asked for while the callbacks run lands in the emptied list and
        // waits for the next FinishPorts.
        auto ports = std::move(pendingPorts);
        pendingPorts.clear();
        for (auto& p : ports) {
            p();
        }
    }
    bool Called(const std::string& what) const {
        for (const auto& c : calls) {
            if (c == what) {
                return true;
            }
        }
        return false;
    }
};

// The worker finished every local audio port asked for, and the UI thread hands each token it
// was posted to the call logic.
template <typename Dial>
void FinishLocalAudio(FakeMedia& media, std::vector<int>& posted, Dial& dial) {
    // Ports are finished first, so any token their callbacks post is already in posted before the
    // tokens are taken.
    media.FinishPorts();
    // The same move-then-clear as FinishPorts: a token posted while OnLocalAudioReady runs stays
    // in posted for the next call.
    auto tokens = std::move(posted);
    posted.clear();
    for (int t : tokens) {
        dial.OnLocalAudioReady(t);
    }
}

struct FakeWeb : DialWeb {
    std::vector<std::string> calls;
    std::string offer;

    void RequestCallback(const std::string& n) override { calls.push_back("RequestCallback " + n); }
    void DownloadContacts() override { calls.push_back("DownloadContacts"); }
    void JsonLoginAsync() override { calls.push_back("JsonLoginAsync"); }
    void GetProvinces() override { calls.push_back("GetProvinces"); }
    void GetCities(const std::string& p) override { calls.push_back("GetCities " + p); }
    // The offer is handed out once and then cleared, so a second call returns false. An empty
    // offer counts as no offer.
    bool TakeNewOffer(std::string& o) override {
        if (offer.empty()) {
            return false;
        }
        o = offer;
        offer.clear();
        return true;
    }
    std::string SiteBase() override { return siteBase; }
    void OpenCallDetailPage() override { calls.push_back("OpenCallDetailPage"); }
    std::string siteBase = "http://127.0.0.1:8085/";
};

// Timers fired by hand: Fire(id) runs the handler as the UI thread would when the id is running.
struct FakeDialTimers : DialTimers {
    // Starting an id that is already running overwrites its period rather than adding a second
    // timer.
    std::map<int, int> running;  // id -> period
    std::function<void(int)> fire;

    void SetHandler(std::function<void(int)> f) override { fire = std::move(f); }
    void Start(int id, int ms) override { running[id] = ms; }
    void Stop(int id) override { running.erase(id); }
    bool Running(int id) override { return running.count(id) != 0; }
    // Does nothing when the id is not running or no handler is set. Firing does not stop the
    // timer, so a test can fire a periodic timer repeatedly.
    void Fire(int id) {
        if (Running(id) && fire) {
            fire(id);
        }
    }
};

struct FakeSounds : DialSounds {
    // With key "program-203", a 4-byte wave and loop set, Play records "program-203 loop 4 bytes";
    // without loop the entry would be "program-203 4 bytes".
    std::vector<std::string> played;  // "program-203 loop 4 bytes", "stop"
    void Play(const std::string& key, const std::string& wave, bool loop) override {
        played.push_back(key + (loop ? " loop " : " ") + std::to_string(wave.size()) + " bytes");
    }
    void Stop() override { played.push_back("stop"); }
};

// Records every UI request made by the dial logic. status holds the latest text and statuses keeps
// the full history, while sounds keeps each play and stop in order.
struct FakeHost : DialHost {
    std::string status = "";
    std::vector<std::string> statuses;
    bool statusShown = true;
    std::string number;
    bool listVisible = false;
    std::string offerShown;  // number of the visible offer, "" when hidden
    bool lowBalanceShown = false;
    std::map<int, int> timers;        // running: id -> period
    std::vector<std::string> sounds;  // "program 203 loop", "skin 4021", "stop"
    bool sipMode = true;
    bool autoAdd = true;
    std::vector<std::string> phoneBook;
    std::vector<std::string> balloons;
    std::vector<std::string> boxes;
    std::string city;
    std::vector<std::string> other;
    std::tm now{};

    // LocalNow always returns this fixed time, so any output that depends on the clock is
    // repeatable. Fields not set here stay zero from the value-initialised now.
    FakeHost() {
        now.tm_year = 80;
        now.tm_mon = 0;
        now.tm_mday = 2;
        now.tm_wday = 3;
        now.tm_hour = 2;
        now.tm_min = 3;
        now.tm_sec = 55;
    }

    void SetStatusText(const std::string& t) override {
        status = t;
        statuses.push_back(t);
    }
    void ShowStatusLabel(bool s) override { statusShown = s; }
    std::string NumberText() override { return number; }
    void SetNumberText(const std::string& t) override { number = t; }
    void ClearNumber() override { number.clear(); }
    void InsertAtCaret(char c) override { number.push_back(c); }
    // Only one strip is shown at a time. offerShown takes n only for the Number strip, and any
    // other strip clears both offerShown and lowBalanceShown.
    void ShowStrip(Strip strip, const std::string& n) override {
        offerShown = strip == Strip::Number ? n : "";
        lowBalanceShown = strip == Strip::LowBalance;
    }
    bool IsNumberInPhoneBook(const std::string& n) override {
        for (const auto& p : phoneBook) {
            if (p == n) {
                return true;
            }
        }
        return false;
    }
    bool IsDialedListVisible() override { return listVisible; }
    void ShowDialedList(bool s) override { listVisible = s; }
    void StartTimer(int id, int ms) override { timers[id] = ms; }
    void StopTimer(int id) override { timers.erase(id); }
    void PlayProgramSound(int id, bool loop) override {
        sounds.push_back("program " + std::to_string(id) + (loop ? " loop" : ""));
    }
    void PlaySkinSound(int id) override { sounds.push_back("skin " + std::to_string(id)); }
    void StopSound() override { sounds.push_back("stop"); }
    bool SipMode() override { return sipMode; }
    bool AutoAddDialedNumber() override { return autoAdd; }
    void SaveCity(const std::string& c) override { city = c; }
    void SelectDialPageAndRaise() override { other.push_back("SelectDialPageAndRaise"); }
    void ShowBalloon(const std::string& title, const std::string& text, int ms) override {
        balloons.push_back(title + "|" + text + "|" + std::to_string(ms));
    }
    // Always returns 1 whatever the style, recording the box as caption, then "|", then text.
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        boxes.push_back(caption + "|" + text);
        return 1;
    }
    // Hands back the fixed handles 11 and 12. If the logic passes them on, FakeMedia logs
    // "StartVideoPreview 11 12".
    void ShowVideoWindow(uintptr_t& local, uintptr_t& remote) override {
        other.push_back("ShowVideoWindow");
        local = 11;
        remote = 12;
    }
    void ShowWeatherDialog() override { other.push_back("ShowWeatherDialog"); }
    void ShowCommunityPage(bool s) override { other.push_back(s ? "ShowCommunity" : "HideCommunity"); }
    std::tm LocalNow() override { return now; }

    // Checks this host's own timers map, which is separate from FakeDialTimers.
    bool Running(int id) const { return timers.count(id) != 0; }
    // Returns an empty string when no sound has been recorded yet.
    std::string LastSound() const { return sounds.empty() ? "" : sounds.back(); }
};
