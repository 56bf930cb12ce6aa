// The dial panel's call logic.
#include "core/dial/DialController.h"

#include <algorithm>
#include <exception>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "core/dial/CallFailureTable.h"
#include "core/dial/DialText.h"
#include "core/dial/DialTextCommand.h"

namespace {

constexpr const char* kIdle = "空闲";
constexpr const char* kTalking = "通话中";

// Builds a SipCommand for sip_.Execute; the meaning of the three params depends on the type:
// hang-up takes the SIP status and then the line, and accept takes the line. Params not given stay
// 0.
SipCommand Command(int type, std::intptr_t p1 = 0, std::intptr_t p2 = 0, std::intptr_t p3 = 0) {
    SipCommand c;
    c.type = type;
    c.param1 = p1;
    c.param2 = p2;
    c.param3 = p3;
    return c;
}

}  // namespace

// Holds references only, so the ports and the history must outlive the controller; postAudioReady
// is copied into each StartLocalAudioPort callback.
DialController::DialController(DialSip& sip, DialMedia& media, DialWeb& web, DialHost& host,
                               CallHistory& history, std::function<void(int)> postAudioReady)
    : sip_(sip),
      media_(media),
      web_(web),
      host_(host),
      history_(history),
      postAudioReady_(std::move(postAudioReady)) {}

// Shows idle and starts the offer timer, which fires every kOfferMs until stopped and polls the
// web back end for a new offer.
void DialController::Start() {
    host_.SetStatusText(kIdle);
    host_.StartTimer(kOfferTimer, kOfferMs);
}

// ------------------------------------------------------------------ call list (kept by the pump)

void DialController::AddCall(const SCallStruct& entry) {
    // Entries without text are never listed, and a line already listed is kept as it was, so
    // repeated events for one line add it once.
    if (entry.text.empty()) {
        return;
    }
    for (const SCallStruct& c : calls_) {
        if (c.lineId == entry.lineId) {
            return;
        }
    }
    calls_.push_back(entry);
    if (currentLine_ < 1111) {
        currentLine_ = entry.lineId;
    }
}

// Returns the line that should become current: the first remaining entry's lineId, or 1 when
// lineId was not listed or the list is now empty. For example, with lines {5, 7}, removing 5 gives
// 7, while removing 9 gives 1 and leaves the list unchanged.
int DialController::RemoveCall(int lineId) {
    const auto it = std::find_if(calls_.begin(), calls_.end(),
                                 [lineId](const SCallStruct& c) { return c.lineId == lineId; });
    if (it == calls_.end()) {
        return 1;
    }
    calls_.erase(it);
    return calls_.empty() ? 1 : calls_.front().lineId;
}

// The SIP port may replace the line id it is given, so the search starts at the current line and
// whatever it writes back becomes current, found or not.
bool DialController::FindActiveCurrentLine() {
    int line = currentLine_;
    const bool found = sip_.FindActiveLine(line);
    currentLine_ = line;
    return found;
}

bool DialController::FindTalkingCurrentLine() {
    int line = currentLine_;
    const bool found = sip_.FindTalkingLine(line);
    currentLine_ = line;
    return found;
}

// ------------------------------------------------------------------ SIP events (pump side)

void DialController::OnIncomingCall() {
    // An incoming call while unregistered is refused with status 403 and its entry leaves the
    // list; nothing rings and nothing is shown.
    if (!sip_.IsRegistered()) {
        sip_.Execute(Command(SipCommand::e_cmd_hang_up, 403, 1));
        currentLine_ = RemoveCall(currentLine_);
        return;
    }
    host_.SelectDialPageAndRaise();
    // The box shows who is calling, not what the user dialed or typed last: Enter and the dial
    // button answer this call, and the text must not suggest another number.
    const std::string caller = sip_.GetPeerNumber();
    host_.SetNumberText(caller);
    const std::string text = caller + " 来电";
    host_.ShowBalloon("来电提醒", text, 10000);
    // Tones stop first so that a busy tone or ringback left over from an earlier call does not
    // play under the ring.
    StopTones();
    // Each local-port request takes the next token. OnDial answers only when readyToken_ equals
    // it: with audioToken_ 4 and readyToken_ 3 it sets acceptWaiting_, and OnLocalAudioReady(4)
    // then sends the accept.
    const int token = ++audioToken_;
    media_.StartLocalAudioPort([post = postAudioReady_, token] { post(token); });
    // The ring plays only while no call audio is being received, so a call arriving during a talk
    // is announced by balloon and status text alone.
    if (!media_.IsReceiving()) {
        host_.PlayProgramSound(kRingSound, true);
    }
    host_.SetStatusText(text);
}

void DialController::OnRemoteRinging() {
    record_.startTime.assign(1, ' ');  // rang, not connected (also dodges a GCC 12 -Wrestrict false alarm)
    host_.SetStatusText("等待对方接听......");
    host_.PlayProgramSound(kRingbackSound, true);
}

void DialController::OnCallConnected() {
    // Both timers stop here: the no-answer timer would otherwise end the connected call, and the
    // duration count restarts from 0 instead of running on from another line.
    host_.StopTimer(kNoAnswerTimer);
    host_.StopTimer(kDurationTimer);
    // The real start time replaces the blank put by OnRemoteRinging; CloseRecord writes history
    // only when startTime is not empty.
    record_.startTime = Now();
    host_.SetStatusText(kTalking);
    duration_ = 0;
    host_.StartTimer(kDurationTimer, kDurationMs);
    StartMedia();
    // The INFO timer repeats every kInfoMs for as long as the call lasts; OnCallEnded and EndCall
    // stop it.
    host_.StartTimer(kInfoTimer, kInfoMs);
}

void DialController::OnCallFailed(int code) {
    // The row for the code decides whether to re-register, which skin announcement plays and which
    // status text shows; a null status keeps the text OnCallEnded set.
    const CallFailureRow& row = LookupCallFailure(code);
    if (row.reRegister) {
        sip_.Execute(Command(SipCommand::e_cmd_register));
    }
    OnCallEnded();
    // The announcement plays after OnCallEnded because that call may run StopTones, which would
    // cut the announcement off.
    host_.PlaySkinSound(row.announcement);
    if (row.status) {
        host_.SetStatusText(row.status);
    }
}

void DialController::OnRemoteBye() {
    OnCallEnded();
    // OnCallEnded has already run StopTones, so the busy tone starts after it; kBusyToneTimer
    // stops it 5 s later. While another line is still talking, no tone plays.
    if (!sip_.HasTalkingLine()) {
        media_.PlayBusyTone();
        host_.StartTimer(kBusyToneTimer, kBusyToneMs);
    }
    // Another line may still be active, so OnCallEnded kept the record: the ended call is
    // written all the same.
    CloseRecord();
}

void DialController::OnCallEnded() {
    host_.StopTimer(kNoAnswerTimer);
    host_.StopTimer(kInfoTimer);
    host_.StopTimer(kDurationTimer);
    // While another line is still active, the status follows that line and the number, tones,
    // media and record are left alone.
    if (FindActiveCurrentLine()) {
        host_.SetStatusText(FindTalkingCurrentLine() ? kTalking : kIdle);
        return;
    }
    // Registered or not (the registrar may have gone silent during the call), the call's text
    // goes with the call.
    host_.SetStatusText(kIdle);
    host_.ClearNumber();
    StopTones();
    StopMedia();
    CloseRecord();
}

// The reason picks the hang-up status: 2 (user hang-up) sends 603, 1 (the no-answer timer) sends
// 408 plus a message box, and any other value sends 0.
void DialController::EndCall(int reason) {
    host_.StopTimer(kNoAnswerTimer);
    host_.StopTimer(kInfoTimer);
    host_.StopTimer(kDurationTimer);
    // Zeroing the pending token means a port that becomes ready later sends no INVITE, and
    // clearing acceptWaiting_ stops a late answer; both matter when the call ends while the port
    // is still being drawn.
    pendingCallToken_ = 0;
    acceptWaiting_ = false;
    // hadLine is taken before the hang-up removes the line; media stops only when a line was
    // really ended here.
    const bool hadLine = FindActiveCurrentLine();
    if (hadLine) {
        HangUpCurrent(reason == 2 ? 603 : reason == 1 ? 408 : 0);
        if (reason == 1) {
            host_.MessageBox("对方无人接听，呼叫超时...", "呼叫超时", MB_OK | MB_ICONINFORMATION);
            host_.SetStatusText(kIdle);
        }
    }
    // Checked again after the hang-up: if another line is still active, the status follows it and
    // the number, tones and record stay.
    if (FindActiveCurrentLine()) {
        host_.SetStatusText(FindTalkingCurrentLine() ? kTalking : kIdle);
        return;
    }
    if (!sip_.HasActiveLine()) {
        host_.SetStatusText(kIdle);  // registered or not, as at the call's end above
    }
    host_.ClearNumber();
    StopTones();
    if (hadLine) {
        StopMedia();
    }
    CloseRecord();
}

// The SIP port gets the status and the line before the entry leaves the list; the line RemoveCall
// returns (1 when none remain) becomes current.
void DialController::HangUpCurrent(int status) {
    const int line = currentLine_;
    sip_.Execute(Command(SipCommand::e_cmd_hang_up, status, line));
    currentLine_ = RemoveCall(currentLine_);
}

void DialController::CloseRecord() {
    // A call is written only with a number and a start time, whether the blank from ringing or the
    // connect time. The Reset at the end makes a second call do nothing, as when OnRemoteBye
    // closes after OnCallEnded already did.
    if (record_.number.empty() || record_.startTime.empty()) {
        return;
    }
    record_.endTime = Now();
    history_.Add(record_);
    // The ended call's number becomes the offered number, and the add-number strip shows if the
    // settings and the phone book allow it.
    offerNumber_ = OfferedNumber(record_.number);
    OfferAddDialedNumber();
    record_.Reset();
}

void DialController::StartMedia() {
    // Tones stop first so our ringback does not play over the peer's early media. An exception
    // from the media layer is logged and swallowed so event handling goes on.
    StopTones();
    try {
        media_.StartMedia();
    } catch (...) {
        TalkLog() << LogErrorPrefix << "There is an excepion occured while start media!";
    }
}

void DialController::StartVideoPreview() {
    uintptr_t local = 0;
    uintptr_t remote = 0;
    // The host zeroes both window handles and fills them only when a panel view is attached.
    host_.ShowVideoWindow(local, remote);
    if (!media_.HasVideoDevice()) {
        host_.MessageBox("No Video Device found", "error", MB_OK | MB_ICONINFORMATION);
        return;
    }
    media_.StartVideoPreview(local, remote);
}

void DialController::StopMedia() {
    try {
        media_.StopAllMedia();
    } catch (...) {
        TalkLog() << LogErrorPrefix << "There is an exception occured while stop media!";
    }
}

void DialController::StopTones() {
    // Stops everything the controller plays: program and skin sounds, the media layer's file play,
    // and the busy-tone timer so it does not fire later.
    host_.StopSound();
    media_.StopFilePlay();
    host_.StopTimer(kBusyToneTimer);
}

// ------------------------------------------------------------------ the user

void DialController::OnKey(int key) {
    // Keys outside 0–11 are ignored. The skin key tone is 4000 plus the key, so '#' (11) plays
    // skin sound 4011.
    if (key < 0 || key > 11) {
        return;
    }
    host_.ShowStrip(DialView::Strip::None, {});
    host_.ShowStatusLabel(true);
    host_.PlaySkinSound(4000 + key);
    const bool active = sip_.HasActiveLine();
    // Without a dialed number there is nothing to offer: an empty list would only cover the keypad.
    if (!host_.IsDialedListVisible() && !active && !history_.Records().empty()) {
        host_.ShowDialedList(true);
    }
    // The character always goes into the box; during a call it is also sent as DTMF, and SendDTMF
    // sends it only while a line is active.
    host_.InsertAtCaret(KeyCharOf(key));
    if (sip_.HasTalkingLine() || active) {
        SendDTMF(key);
    }
}

void DialController::OnTypedDtmf(char c) {
    // DtmfDigitOf gives a negative value for characters that are no DTMF key, and those are
    // dropped.
    const int digit = DtmfDigitOf(c);
    if (digit >= 0 && (sip_.HasTalkingLine() || sip_.HasActiveLine())) {
        SendDTMF(digit);
    }
}

void DialController::SendDTMF(int key) {
    // The digits a caller types during a call are often PINs and account numbers: the log tells
    // that a tone went out, never which one.
    LogInfo("SendDTMF()", "SendDTMF: (digit not logged)");
    // The range is checked again because this method is public and reachable without OnKey's
    // check.
    if (key < 0 || key > 11) {
        return;
    }
    if (sip_.HasActiveLine()) {
        media_.SendDtmf(key);
    } else {
        LogInfo("SendDTMF()", "Not during a call, cancel send dtmf...");
    }
}

void DialController::OnEnter() {
    host_.ShowDialedList(false);
    // A recognised text command consumes the Enter; any other text is dialed.
    if (!HandleTextCommand(host_.NumberText())) {
        OnDial();
    }
}

bool DialController::HandleTextCommand(const std::string& text) {
    // handled and clearBox come from the parse, not the switch, so cases that run nothing here may
    // still report handled and empty the box.
    const DialTextCommand c = ParseDialTextCommand(text);
    switch (c.command) {
        case DialCommand::None:
        case DialCommand::Logoff:
        case DialCommand::Notify:
            break;
        case DialCommand::DownloadContacts:
            web_.DownloadContacts();
            break;
        case DialCommand::JsonLogin:
            web_.JsonLoginAsync();
            break;
        case DialCommand::SetRegisterExpires:
            // The parsed value goes to the SIP port as the registration expiry in seconds.
            sip_.SetExpires(c.value);
            break;
        case DialCommand::OfferTestNumber:
            // The test number is offered through the same add-number strip as a number whose call
            // has just ended.
            offerNumber_ = OfferedNumber(kOfferTestNumber);
            OfferAddDialedNumber();
            break;
        case DialCommand::CallBackTestNumber:
            web_.RequestCallback(kCallBackTestNumber);
            break;
        case DialCommand::Weather:
            web_.GetProvinces();
            web_.GetCities("广东");
            break;
        case DialCommand::StartVideo:
            StartVideoPreview();
            break;
        case DialCommand::TestAudio:
            host_.PlayProgramSound(kRingbackSound, true);
            break;
        case DialCommand::SaveCity:
            host_.SaveCity("上海");
            break;
        case DialCommand::ShowWeather:
            host_.ShowWeatherDialog();
            break;
        case DialCommand::ShowCommunity:
            host_.ShowCommunityPage(true);
            break;
        case DialCommand::HideCommunity:
            host_.ShowCommunityPage(false);
            break;
    }
    if (c.clearBox) {
        host_.SetNumberText("");
    }
    return c.handled;
}

void DialController::OnDial() {
    // Without registration nothing happens, not even a call-back request.
    if (!sip_.IsRegistered()) {
        return;
    }
    // While a call is active and none is ringing in, Dial places no second call; with an empty box
    // it only sends e_cmd_set_call_params with the values shown.
    if (sip_.HasActiveLine() && !sip_.HasIncomingLine()) {
        if (host_.NumberText().empty()) {
            sip_.Execute(Command(SipCommand::e_cmd_set_call_params, 16, 50, 160));
        }
        return;
    }
    StopTones();
    // An incoming call is answered at once only when the newest local-port request has finished;
    // otherwise OnLocalAudioReady sends the accept.
    if (sip_.HasIncomingLine()) {
        if (readyToken_ == audioToken_) {
            sip_.Execute(Command(SipCommand::e_cmd_accept_call, currentLine_));
        } else {
            acceptWaiting_ = true;  // answered once the new local audio port is ready
        }
        return;
    }
    std::string number = NormaliseDialedNumber(host_.NumberText());
    if (number.empty()) {
        // A box of blanks counts as empty: dialing nothing would send an INVITE to nobody.
        if (lastDialedNumber_.empty()) {
            return;
        }
        // For example, after dialing 123 and clearing the box, Dial calls 123 again and puts it
        // back in the box.
        number = lastDialedNumber_;
        host_.SetNumberText(number);
    } else {
        lastDialedNumber_ = number;
    }
    // In SIP mode the call goes out over SIP. Otherwise only numbers IsCallBackNumber accepts go
    // to the web back end, and kCallBackTimer brings the panel back to idle after kCallBackMs.
    if (host_.SipMode()) {
        StartSipCall(number);
    } else if (!IsCallBackNumber(number)) {
        host_.SetStatusText(kCallBackNumberRefused);  // the box keeps the text for mending
    } else {
        web_.RequestCallback(number);
        host_.SetStatusText("回拨中，请注意您的手机来电");
        host_.StartTimer(kCallBackTimer, kCallBackMs);
    }
}

void DialController::OnCallBackReply(bool ok, const std::string& replyBody) {
    const std::string failure = CallBackFailureText(ok, replyBody);
    // An empty failure text means the request succeeded.
    if (failure.empty()) {
        return;  // the operator rings the user's phone; timer 209 brings the panel back to idle
    }
    LogError("DialPanel::OnCallBackReply()", failure);
    if (sip_.HasActiveLine()) {
        return;  // a call placed meanwhile owns the status line
    }
    // The call-back timer stops so the failure text stays instead of being replaced by idle when
    // the timer fires.
    host_.StopTimer(kCallBackTimer);
    host_.SetStatusText(failure);
}

void DialController::DialNumber(const std::string& number) {
    // The number goes into the box and through OnDial, so the same registration, redial and mode
    // rules apply.
    host_.SetNumberText(number);
    OnDial();
}

void DialController::StartSipCall(const std::string& number) {
    sip_.SetPeerNumber(number);
    // The record gets a start time only on ringing or connect, so a call that fails before either
    // leaves no history entry.
    record_.Reset();
    record_.number = number;
    // The INVITE carries the new local audio port, so it waits for the port (STUN can take a
    // second); the UI thread does not.
    const int token = ++audioToken_;
    // pendingCallToken_ marks which port request releases the INVITE; when a newer request
    // replaces it or EndCall zeroes it, a late ready report starts no call.
    pendingCallToken_ = token;
    media_.StartLocalAudioPort([post = postAudioReady_, token] { post(token); });
    host_.SetStatusText("发起呼叫中，请稍侯......");
    // The no-answer timer counts from the dial, not from the INVITE, and ends the call with 408
    // unless the connect stops it first.
    host_.StartTimer(kNoAnswerTimer, kNoAnswerMs);
}

void DialController::OnLocalAudioReady(int token) {
    // max keeps readyToken_ from going back when reports arrive out of order; token 3 followed by
    // token 2 leaves it at 3.
    readyToken_ = std::max(readyToken_, token);
    if (token == pendingCallToken_) {
        pendingCallToken_ = 0;
        sip_.Execute(Command(SipCommand::e_cmd_start_call));
    }
    // A waiting answer goes out only once the newest request is ready and the call is still
    // ringing in; a caller who hung up meanwhile gets no accept.
    if (acceptWaiting_ && readyToken_ == audioToken_) {
        acceptWaiting_ = false;
        if (sip_.HasIncomingLine()) {
            sip_.Execute(Command(SipCommand::e_cmd_accept_call, currentLine_));
        }
    }
}

void DialController::OnTimer(int id) {
    switch (id) {
        // Timers repeat until stopped, so each one-shot case stops its own timer: EndCall stops
        // the no-answer timer, StopTones the busy-tone timer, and the call-back case stops itself.
        case kNoAnswerTimer:
            EndCall(1);
            break;
        case kBusyToneTimer:
            StopTones();
            break;
        case kInfoTimer:
            // INFO goes to whatever line is current when the timer fires.
            sip_.SendInfo(currentLine_);
            break;
        case kOfferTimer: {
            std::string offer;
            if (web_.TakeNewOffer(offer)) {
                host_.ShowBalloon("有新优惠啦", offer, 10000);
            }
            break;
        }
        case kDurationTimer:
            // Counts whole seconds since the connect; the 65th tick passes 65 to
            // FormatCallDuration.
            ++duration_;
            host_.SetStatusText(FormatCallDuration(duration_));
            break;
        case kCallBackTimer:
            host_.SetStatusText(kIdle);
            host_.StopTimer(kCallBackTimer);
            host_.ClearNumber();
            break;
        default:
            break;
    }
}

void DialController::OnSpeaker() {
    // Turning the speaker on restarts receiving only while a line is talking; turning it off also
    // stops file playback.
    speakerOn_ = !speakerOn_;
    media_.SetSpeakerEnabled(speakerOn_);
    if (speakerOn_) {
        if (sip_.HasTalkingLine()) {
            media_.StartReceive();
        }
    } else {
        media_.StopReceive();
        media_.StopFilePlay();
    }
}

void DialController::OnMicrophone() {
    // Only the flag changes here; no media call is made.
    microphoneOn_ = !microphoneOn_;
}

void DialController::OfferAddDialedNumber() {
    // The strips have a row of their own: the status line (and the call's timer) stays shown.
    if (host_.AutoAddDialedNumber() && !host_.IsNumberInPhoneBook(offerNumber_)) {
        host_.ShowStrip(DialView::Strip::Number, offerNumber_);
    }
}

void DialController::ShowLowBalanceOffer() {
    host_.ShowStrip(DialView::Strip::LowBalance, {});
}

void DialController::InitAudio(int playbackDevice, int recordDevice) {
    media_.SetDevices(playbackDevice, recordDevice);
}

std::string DialController::Now() {
    // History start and end times are the host's local time as asctime text.
    return AsctimeText(host_.LocalNow());
}
