// The dial panel's logic without its widgets: dialing, answering and hanging up, the reaction to
// each SIP event of a call (tones, announcements, status texts, timers by id, media), the call
// record and what stays after a call (history entry, add-number offer), DTMF, the number box
// commands, and the list of call lines the panel knows.
//
// An outgoing SIP call:
//
//   idle --OnDial--> [local audio port on a worker] --ready--> INVITE sent ("发起呼叫中", timer 100)
//     --18x--> ringing (ringback 203, start " ") --200--> connected (timers 204 + 202, media,
//     start = now) --either side ends--> idle (tones and media stopped, history entry, offer)
//   ringing/calling --timer 100 (30 s)--> EndCall(1): hang-up with 408, message box, idle
//   any --failure code--> announcement + status text, idle
//
// Threads: everything runs on the UI thread. The dial service owns it; the SIP event pump keeps the
// call list (AddCall, RemoveCall and the line setters) through the service as it takes each event
// out of the core's mailbox.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/dial/CallHistory.h"
#include "core/dial/CallList.h"
#include "core/dial/CallRecord.h"
#include "core/dial/DialPorts.h"

class DialController {
public:
    // Timers of the panel.
    enum TimerId {
        kNoAnswerTimer = 100,  // 30000 ms from a SIP dial: EndCall(1)
        kBusyToneTimer = 104,  // 5000 ms with the busy tone: StopTones
        kInfoTimer = 202,      // 590000 ms from connection: INFO in the call's dialog
        kOfferTimer = 203,     // 50000 ms from start: new offer balloon
        kDurationTimer = 204,  // 1000 ms from connection: duration + 1
        kCallBackTimer = 209,  // 8000 ms from a call-back request: back to idle
    };
    static constexpr int kNoAnswerMs = 30000;
    static constexpr int kBusyToneMs = 5000;
    static constexpr int kInfoMs = 590000;
    static constexpr int kOfferMs = 50000;
    static constexpr int kDurationMs = 1000;
    static constexpr int kCallBackMs = 8000;

    // Program sounds.
    static constexpr int kKeyClickSound = 202;
    static constexpr int kRingbackSound = 203;
    static constexpr int kRingSound = 204;

    // postAudioReady is called on a worker thread when the local audio port is ready; it must
    // hand the token to OnLocalAudioReady on the UI thread.
    DialController(DialSip& sip, DialMedia& media, DialWeb& web, DialHost& host, CallHistory& history,
                   std::function<void(int token)> postAudioReady);

    // Starts the offer timer (the panel's initialisation).
    void Start();

    // --- The call list, kept by the SIP event pump. ---
    void AddCall(const SCallStruct& entry);
    int RemoveCall(int lineId);
    int GetCurrentLine() const { return currentLine_; }
    void SetCurrentLine(int lineId) { currentLine_ = lineId; }
    int GetNoAckLine() const { return noAckLine_; }
    void SetNoAckLine(int lineId) { noAckLine_ = lineId; }

    // --- Pump side: UI thread. ---
    void OnIncomingCall();
    void OnRemoteRinging();
    void OnCallFailed(int code);
    void OnCallConnected();
    void OnRemoteBye();
    void OnCallEnded();
    void StartMedia();
    // The dial box's "StartVideo": the video window with the camera's preview, or a box saying
    // there is no camera.
    void StartVideoPreview();
    void StopMedia();
    void StopTones();
    void EndCall(int reason);

    // --- User and timers: UI thread. ---
    // A keypad key or digit key, 0-9, 10 "*", 11 "#".
    void OnKey(int key);
    // A "*" or "#" typed (not a keypad key): DTMF while a line is active.
    void OnTypedDtmf(char c);
    // Enter in the number box: the text commands first, then OnDial.
    void OnEnter();
    bool HandleTextCommand(const std::string& text);
    void OnDial();
    // The web back end's answer to a call-back request (the reply's success flag and its text):
    // a failure is said in the status line, which keeps it (and the number) until the next step.
    void OnCallBackReply(bool ok, const std::string& replyBody);
    void DialNumber(const std::string& number);
    void OnHangUp() { EndCall(2); }
    void SendDTMF(int key);
    void OnTimer(int id);
    void OnLocalAudioReady(int token);
    void OnSpeaker();
    void OnMicrophone();
    void OfferAddDialedNumber();
    void ShowLowBalanceOffer();
    void InitAudio(int playbackDevice, int recordDevice);

    // State, for the panel and tests.
    const CallRecord& Record() const { return record_; }
    int Duration() const { return duration_; }
    bool SpeakerOn() const { return speakerOn_; }
    bool MicrophoneOn() const { return microphoneOn_; }
    // The microphone as the recording device's mute shows it (at start and after a device change).
    void SetMicrophoneOn(bool on) { microphoneOn_ = on; }
    const std::string& LastDialedNumber() const { return lastDialedNumber_; }
    const std::string& OfferNumber() const { return offerNumber_; }
    const std::vector<SCallStruct>& Calls() const { return calls_; }

private:
    // FindActiveLine / FindTalkingLine on the current line, writing the found line back.
    bool FindActiveCurrentLine();
    bool FindTalkingCurrentLine();
    void HangUpCurrent(int status);
    void CloseRecord();
    void StartSipCall(const std::string& number);
    std::string Now();

    DialSip& sip_;
    DialMedia& media_;
    DialWeb& web_;
    DialHost& host_;
    CallHistory& history_;
    std::function<void(int)> postAudioReady_;

    std::vector<SCallStruct> calls_;
    int currentLine_ = 0;
    int noAckLine_ = 0;

    // UI thread.
    CallRecord record_;
    int duration_ = 0;
    bool speakerOn_ = true;
    bool microphoneOn_ = true;
    std::string lastDialedNumber_;
    std::string offerNumber_;
    int audioToken_ = 0;          // the newest local-audio request
    int pendingCallToken_ = 0;    // INVITE waits for this request; 0 none
    int readyToken_ = 0;          // the newest request that finished
    bool acceptWaiting_ = false;  // the user answered before the local audio port was ready
};
