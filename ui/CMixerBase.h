// One volume control of a sound device's mixer line, as a fader sees it: the line found for a
// wave device, destination and source type, its channel values, the steps they are cut into and
// the left/right balance that writing a position keeps.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mixer/FaderScale.h"
#include "platform/mixer/MixerLine.h"
#include "ui/CSliderCtrl.h"

class CMixerBase : public MixerControl {
public:
    // Null: the process's connection to the sound server.
    explicit CMixerBase(std::shared_ptr<mixer::MixerBackend> backend = nullptr);
    ~CMixerBase() override;
    CMixerBase(const CMixerBase&) = delete;
    CMixerBase& operator=(const CMixerBase&) = delete;

    // The volume control of the preferred device's line ("Sound Mapper" preference, else the
    // default device), or of wave device `waveDevice`. FALSE, with the mixer closed, when there
    // is no sound server, no such device, line or control.
    BOOL OpenPreferred(int destinationType, int sourceType);
    BOOL OpenDevice(int waveDevice, int destinationType, int sourceType);
    void Close();
    bool IsOpen() const { return open_; }

    // Reads the channel values; false when the device no longer answers.
    bool ReadValues();

    // MixerControl: positions 0..Steps(). Reading a position also takes the balance as it is now.
    int Steps() const override { return steps; }
    int GetPosition() const override;
    bool SetPosition(int position) override;
    void SetChangeCallback(std::function<void()> callback) override;

    const mixer::MixerLine& Line() const { return line_; }

    std::string lineName;
    std::string destinationName;
    std::string lineShortName;
    int channels = 0;
    std::vector<std::uint32_t> values;
    int range = 0;
    int delta = 0;
    int steps = 0;
    int channelMode = 2;           // both channels, balance kept
    mutable float balance = 0.0f;  // taken again on every read of the position

private:
    BOOL Open(int waveDevice, int destinationType, int sourceType);

    std::shared_ptr<mixer::MixerBackend> backend_;
    mixer::MixerLine line_;
    bool open_ = false;
    int listener_ = 0;
    mutable std::mutex stateLock_;  // values and balance: read on the UI thread, the position also on others
    mutable int lastPosition_ = 0;
};
