// A voice engine that records every call, for the media manager's tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sonarel/GipsVoiceEngineLib.h"

// Each override except GetCodec and GetCodecCount appends one text line to calls_ under lock_ and
// reports success, so a test can compare the exact order of engine calls, even ones made on other
// threads.
class FakeVoiceEngine : public GipsVoiceEngineLib {
public:
    // Returns a copy taken under the lock, so a test can read it while other threads keep
    // recording.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }
    // Counts CreateChannel calls minus DeleteChannel calls; the deleted id is not checked against
    // the ones handed out.
    int channels() const { return open_.load(); }
    // Init is recorded only after onInit returns, so an Init still held in its hook is not counted
    // yet.
    int InitCount() {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), "Init"));
    }

    // What Init returns, and what it runs before it is recorded (a test holds it there to race
    // other callers against it). Set both before the engine is shared with other threads.
    int initResult = 0;
    std::function<void()> onInit;

    // The hook runs outside lock_, so a hook that blocks does not stop other calls from being
    // recorded meanwhile.
    int Init() override {
        if (onInit) {
            onInit();
        }
        Record("Init");
        return initResult;
    }
    // Ids start at 7 and grow by one, and a deleted id is never handed out again: the first
    // channel is 7, the second 8.
    int CreateChannel() override {
        Record("CreateChannel");
        ++open_;
        return next_++;
    }
    int DeleteChannel(int ch) override {
        --open_;
        return Record("DeleteChannel " + std::to_string(ch));
    }
    // A fixed table of five codecs whose index picks both name and payload type, e.g. index 2
    // gives PCMA/8. Any other index returns -1 and leaves codec untouched; otherwise its other
    // fields are reset to their defaults first.
    int GetCodec(int index, GipsCodecInst& codec) override {
        static const char* names[] = {"PCMU", "CN", "PCMA", "G729", "audio/telephone-event"};
        static const int pts[] = {0, 13, 8, 18, 101};
        if (index < 0 || index > 4) {
            return -1;
        }
        codec = GipsCodecInst{};
        codec.plname = names[index];
        codec.pltype = pts[index];
        return 0;
    }
    int GetCodecCount() override { return 5; }
    // Keeps the packet size before recording, e.g. "SetSendCodec 7 PCMU/0".
    int SetSendCodec(int ch, const GipsCodecInst& c) override {
        sendPacketSamples = c.pacsize;
        return Record("SetSendCodec " + std::to_string(ch) + " " + c.plname + "/" + std::to_string(c.pltype));
    }
    int SetLocalReceiver(int ch, int port, int, const std::string& ip) override {
        return Record("SetLocalReceiver " + std::to_string(ch) + " " + ip + ":" + std::to_string(port));
    }
    int SetSendPort(int ch, int port) override {
        return Record("SetSendPort " + std::to_string(ch) + " " + std::to_string(port));
    }
    int SetSendAddress(int ch, const std::string& ip) override {
        return Record("SetSendAddress " + std::to_string(ch) + " " + ip);
    }
    int StartReceive(int ch) override { return Record("StartReceive " + std::to_string(ch)); }
    int StartPlayout(int ch) override { return Record("StartPlayout " + std::to_string(ch)); }
    int StartSend(int ch) override { return Record("StartSend " + std::to_string(ch)); }
    int StopReceive(int ch) override { return Record("StopReceive " + std::to_string(ch)); }
    int StopPlayout(int ch) override { return Record("StopPlayout " + std::to_string(ch)); }
    int StopSend(int ch) override { return Record("StopSend " + std::to_string(ch)); }
    int Terminate() override { return Record("Terminate"); }
    int SetDtmfPayloadType(int ch, int pt) override {
        return Record("SetDtmfPayloadType " + std::to_string(ch) + " " + std::to_string(pt));
    }
    // Recorded as, e.g., "SendDtmf 7 5 rfc4733" for an out-of-band digit.
    int SendDtmf(int ch, int digit, bool outOfBand) override {
        return Record("SendDtmf " + std::to_string(ch) + " " + std::to_string(digit) +
                      (outOfBand ? " rfc4733" : " inband"));
    }
    int SetReceivePayloadType(int ch, const GipsCodecInst& c) override {
        return Record("SetReceivePayloadType " + std::to_string(ch) + " " + c.plname + "/" +
                      std::to_string(c.pltype));
    }
    int SetSoundDevices(int in, int out) override {
        return Record("SetSoundDevices " + std::to_string(in) + " " + std::to_string(out));
    }
    int PlayFile(int ch, const std::string& path, bool loop, int, float) override {
        return Record("PlayFile " + std::to_string(ch) + " " + path + (loop ? " loop" : ""));
    }
    int StopFileOnChannel(int ch) override { return Record("StopFileOnChannel " + std::to_string(ch)); }
    int SetEcStatus(bool) override { return Record("SetEcStatus"); }
    int SetNsStatus(bool) override { return Record("SetNsStatus"); }
    int SetAgcStatus(bool) override { return Record("SetAgcStatus"); }
    int SetJitterDelay(int) override { return Record("SetJitterDelay"); }

    // Samples per packet of the last SetSendCodec (160 = 20 ms at 8 kHz).
    std::atomic<int> sendPacketSamples{0};

private:
    // Always returns 0, so each recording override reports success to its caller.
    int Record(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(call);
        return 0;
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::atomic<int> next_{7};
    std::atomic<int> open_{0};
};
