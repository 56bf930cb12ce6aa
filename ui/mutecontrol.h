// The mute control of a sound device's mixer line: found once for a wave device, destination and
// source type, then read on demand.
#pragma once

#include <memory>

#include "platform/mixer/MixerLine.h"
#include "ui/WinTypes.h"

class CWnd;

class mutecontrol {
public:
    // Null: the process's connection to the sound server.
    explicit mutecontrol(std::shared_ptr<mixer::MixerBackend> backend = nullptr);
    virtual ~mutecontrol() = default;

    // Finds the mute control of the line (wave device -1: the preferred device of the line's
    // kind, else the default). Without a sound server nothing is found and nothing is shown; a
    // destination without the wanted source line tells the user so.
    // A backend given here replaces the one the control had.
    void Init(int waveDevice, CWnd* owner, int destinationType, int sourceType,
              std::shared_ptr<mixer::MixerBackend> backend = nullptr);
    void Close();

    // -1 without a control or when it cannot be read; otherwise 1 muted, 0 not.
    int GetMute() const;

    DWORD muteControlId = 0;
    BOOL found = FALSE;
    CWnd* owner = nullptr;

private:
    std::shared_ptr<mixer::MixerBackend> backend_;
    mixer::MixerLine line_;
};
