// The SIP stack's interface: commands in (ExecuteCommand and the operations below), events out
// (SNotifyMsg through the sink that SIP_Control::UpNotify feeds). Results are 0 or positive for
// success, -1 for failure. Every operation may be called from any thread; SIP_Control
// serialises them.
#pragma once

#include <cstdint>
#include <string>

#include "sip/stack/SipCommand.h"

class CCallControl {
public:
    virtual ~CCallControl() = default;

    // Dispatches a command record: -1 for a null record, 0 for an unknown type.
    int ExecuteCommand(const SipCommand* command);

    virtual int SendInfo(int lineId) = 0;
    virtual int Register() = 0;
    virtual int Deregister() = 0;
    virtual void ResetTargets() {}
    virtual int StartCall() = 0;
    virtual int HangUp(int statusCode, int lineId) = 0;
    virtual int AcceptCall(int lineId) = 0;
    virtual int SendCallForward(const std::string& number, int lineId) = 0;
    virtual int HoldCall(bool hold, int lineId) = 0;
    virtual int SwitchLine(int toLine, int heldLine) = 0;
    virtual int ResetRegisterState() = 0;
    virtual int SetCallParams(int signal, int volume, int duration) = 0;
    virtual bool StartModule() = 0;
    virtual int StopModule() = 0;
    virtual int SetRegistered(bool registered) = 0;
    virtual bool FindActiveLine(int& lineId) = 0;
    virtual bool HasActiveLine() = 0;
    virtual bool HasIncomingLine() = 0;
    virtual bool FindTalkingLine(int& lineId) = 0;
    virtual bool HasTalkingLine() = 0;
    virtual int CountBusyLines() = 0;
    virtual void DumpLineStates() = 0;
    virtual int UpdateCall() = 0;
    virtual int GetLineState(int lineId) = 0;
    virtual void SetLineState(int state, int lineId) = 0;
};
