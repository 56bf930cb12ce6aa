// A dial service over the dial logic's fakes, with a window that records what it is shown and a
// UI poster that keeps what workers hand over until the test runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PreferenceSetting.h"
#include "core/dial/DialService.h"
#include "sip/stack/SNotifyMsg.h"
#include "tests/core/dial/DialFakes.h"
#include "tests/support/PeerProcess.h"

// An event as the SIP stack hands it up.
inline SNotifyMsg StackEvent(int type, int code = 0, int line = 0, const char* text = "") {
    SNotifyMsg m;
    m.type = type;
    m.code = code;
    m.lineId = line;
    m.SetText(text);
    return m;
}

struct FakeDialView : DialView {
    std::string status;
    std::string number;
    bool listVisible = false;
    std::string strip;  // "", "number 139...", "low balance"

    void SetStatusText(const std::string& t) override { status = t; }
    void ShowStatusLabel(bool) override {}
    std::string NumberText() override { return number; }
    void SetNumberText(const std::string& t) override { number = t; }
    void ClearNumber() override { number.clear(); }
    void InsertAtCaret(char c) override { number.push_back(c); }
    void ShowStrip(Strip s, const std::string& n) override {
        strip = s == Strip::None ? "" : s == Strip::Number ? "number " + n : "low balance";
    }
    bool IsDialedListVisible() override { return listVisible; }
    void ShowDialedList(bool show) override { listVisible = show; }
    void ShowVideoWindow(uintptr_t& local, uintptr_t& remote) override {
        local = 11;
        remote = 12;
    }
};

struct FakeDialFrame : IMainFrameForDial {
    bool sipMode = true;
    std::vector<std::string> log;
    bool GetCallMode() const override { return sipMode; }
    void SetCallMode(bool m) override { sipMode = m; }
    void SelectDialPage() override { log.push_back("dial page"); }
    void BringToFront() override { log.push_back("front"); }
    void ShowTrayBalloon(const std::string& title, const std::string& text, int) override {
        log.push_back(title + "|" + text);
    }
};

struct DialServiceRig {
    DialServiceRig() : history(dir.File("Hist.dat")) {
        settings.AutoAddDialedNumber = true;
        DialServiceParts parts;
        parts.sip = &sip;
        parts.media = &media;
        parts.web = &web;
        parts.timers = &timers;
        parts.sounds = &sounds;
        parts.history = &history;
        parts.postToUi = [this](std::function<void()> work) {
            posted.push_back(std::move(work));
            return true;
        };
        parts.settings = &settings;
        service = std::make_unique<DialService>(parts);
    }
    // The workers' hand-overs run on the UI thread.
    void RunPosted() {
        auto work = std::move(posted);
        posted.clear();
        for (auto& w : work) {
            w();
        }
    }
    // The worker finished every local audio port asked for and the UI thread took the news.
    void FinishAudio() {
        media.FinishPorts();
        RunPosted();
    }

    testsupport::TempDir dir;
    FakeSip sip;
    FakeMedia media;
    FakeWeb web;
    FakeDialTimers timers;
    FakeSounds sounds;
    CallHistory history;
    PreferenceSetting settings;
    std::vector<std::function<void()>> posted;
    std::unique_ptr<DialService> service;
};
