// What the main window and the SIP event pump call on the dial panel, and what the dial panel may
// call back on the main window. Everything here runs on the UI thread: the pump keeps the panel's
// call list as it takes each SIP event out of the core's mailbox, just before dispatching it.
#pragma once

#include <string>

class CWnd;
class SIP_Control;
class MediaManager;
class CoreMailbox;

// One entry of the dial panel's list of known call lines.
struct SCallStruct {
    int lineId = 0;
    std::string text;  // the peer's number
};

// The main window's side, for the dial panel (UI thread only).
class IMainFrameForDial {
public:
    virtual ~IMainFrameForDial() = default;
    // CallMode: true = calls go out over SIP, false = call-back over the web back end.
    virtual bool GetCallMode() const = 0;
    virtual void SetCallMode(bool sipMode) = 0;
    // Selects page 0 and marks the dial tab (command 1091, then OnDialTab).
    virtual void SelectDialPage() = 0;
    // Restores, raises and activates the main window (top-most, then not top-most).
    virtual void BringToFront() = 0;
    virtual void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
};

class DialPanelEvents {
public:
    virtual ~DialPanelEvents() = default;

    // --- The call list, kept by the pump. ---
    // Ignores an entry whose line is already listed or whose text is empty.
    virtual void AddCall(const SCallStruct& entry) = 0;
    // Removes the first entry of that line; returns the line now at the head, or 1 when none.
    virtual int RemoveCall(int lineId) = 0;
    virtual int GetCurrentLine() const = 0;
    virtual void SetCurrentLine(int lineId) = 0;
    virtual int GetNoAckLine() const = 0;
    virtual void SetNoAckLine(int lineId) = 0;

    // --- The pump's dispatch. ---
    virtual void OnIncomingCall() = 0;
    virtual void OnRemoteRinging() = 0;
    virtual void OnCallFailed(int code) = 0;
    virtual void OnCallConnected() = 0;
    virtual void OnRemoteBye() = 0;
    virtual void OnCallEnded() = 0;
    virtual void StartMedia() = 0;
    // Stops PlaySound, the media manager's file play-outs, and kills the busy-tone timer 104.
    virtual void StopTones() = 0;
    // reason 2: the user hangs up (also the exit command), 1: no answer, 0: answer never acked.
    virtual void EndCall(int reason) = 0;

    // --- The main window. ---
    virtual void SetCallModeButton(bool sipMode) = 0;
    virtual void ShowLowBalanceOffer() = 0;
    virtual void DialNumber(const std::string& number) = 0;
    virtual void ShowDialRules() = 0;
    // -1 = the default device.
    virtual void InitAudio(int playbackDevice, int recordDevice) = 0;
    // A click anywhere in the main window hides the dialed-number list.
    virtual void HideDialedNumberList() = 0;
    // The web back end answered a call-back request (its success flag and text).
    virtual void OnCallBackReply(bool ok, const std::string& replyText) {}
};

// Everything the panel is given at creation; the pointers outlive the panel.
struct DialPanelContext {
    CWnd* parent = nullptr;  // the main window; the panel is its child page
    SIP_Control* sip = nullptr;
    MediaManager* media = nullptr;
    CoreMailbox* mailbox = nullptr;  // where a worker's result comes back to the UI thread
    IMainFrameForDial* mainFrame = nullptr;
    std::string userName;
    std::string password;
};
