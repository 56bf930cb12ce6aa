// Opening a mixer line's volume control and moving between its values and fader positions.
#include "ui/CMixerBase.h"

#include <algorithm>

#include "platform/RegistryStore.h"
#include "platform/mixer/PulseMixerBackend.h"

CMixerBase::CMixerBase(std::shared_ptr<mixer::MixerBackend> backend) : backend_(std::move(backend)) {}

CMixerBase::~CMixerBase() {
    Close();
}

// Passes -1, which Open reads as "no wave device given": the device comes from the stored
// preference for the destination's device kind.
BOOL CMixerBase::OpenPreferred(int destinationType, int sourceType) {
    return Open(-1, destinationType, sourceType);
}

BOOL CMixerBase::OpenDevice(int waveDevice, int destinationType, int sourceType) {
    // Any negative device number is folded to -1, so -5 also opens the preferred device rather
    // than asking the backend for a bad index.
    return Open(waveDevice < 0 ? -1 : waveDevice, destinationType, sourceType);
}

// The shared backend is fetched only on first use. If there are no devices of the destination's
// kind, it returns before Close, so an already open line stays open.
BOOL CMixerBase::Open(int waveDevice, int destinationType, int sourceType) {
    if (!backend_) {
        backend_ = mixer::SharedMixerBackend();
    }
    const mixer::DeviceKind kind = mixer::KindOfDestination(destinationType);
    if (backend_->Devices(kind).empty()) {
        return FALSE;  // no mixer: nothing changes
    }
    // From here on, every failure returns FALSE with the mixer closed and its listener removed.
    Close();
    const std::string preferred =
        waveDevice < 0 ? mixer::PreferredDevice(platform::RegistryStore(), kind) : "";
    mixer::MixerLine line = mixer::OpenMixerLine(*backend_, preferred, waveDevice, destinationType,
                                                 sourceType, mixer::kControlVolume);
    if (!line.ok()) {
        return FALSE;
    }
    const auto scale = mixer::FaderScale::From(line.minimum, line.maximum, line.steps);
    if (!scale) {
        return FALSE;
    }
    line_ = std::move(line);
    lineName = line_.lineName;
    destinationName = line_.destinationName;
    lineShortName = line_.lineShortName;
    channels = line_.channels;
    range = scale->range;
    steps = scale->steps;
    delta = scale->delta;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        // Holds one zero per channel, or a single zero for a uniform line, until ReadValues fills
        // in real values.
        values.assign(static_cast<std::size_t>(line_.uniform ? 1 : channels), 0);
    }
    open_ = true;
    return TRUE;
}

void CMixerBase::Close() {
    // Runs first, while the line is still known, so the backend listener is removed before the
    // control counts as closed.
    SetChangeCallback(nullptr);
    open_ = false;
    std::lock_guard<std::mutex> guard(stateLock_);
    values.clear();
}

bool CMixerBase::ReadValues() {
    if (!open_) {
        return false;
    }
    const auto read = backend_->ReadVolume(line_.kind, line_.device);
    if (!read || read->empty()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(stateLock_);
    values = *read;
    if (line_.uniform) {
        // A uniform line keeps only its first value, matching the size set in Open.
        values.resize(1);
    }
    return true;
}

// Returns the last known position when closed or when the read fails, so a fader does not jump to
// zero. A successful read also refreshes balance when the reading reports one.
int CMixerBase::GetPosition() const {
    if (!open_) {
        return lastPosition_;
    }
    const auto read = backend_->ReadVolume(line_.kind, line_.device);
    std::lock_guard<std::mutex> guard(stateLock_);
    if (!read || read->empty()) {
        return lastPosition_;
    }
    const mixer::FaderScale scale{range, steps, delta};
    const mixer::FaderReading reading = mixer::ReadFader(scale, *read);
    if (reading.balance) {
        balance = *reading.balance;
    }
    lastPosition_ = reading.position;
    return reading.position;
}

bool CMixerBase::SetPosition(int position) {
    if (!open_) {
        return false;
    }
    std::vector<std::uint32_t> next;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        // Uses the balance taken by the last GetPosition. The stored position is clamped: position
        // 120 with steps 100 keeps 100. The write itself happens outside the lock.
        next = mixer::FaderValues(mixer::FaderScale{range, steps, delta}, position, balance, channels);
        values = next;
        lastPosition_ = std::clamp(position, 0, steps);
    }
    return backend_->WriteVolume(line_.kind, line_.device, next);
}

void CMixerBase::SetChangeCallback(std::function<void()> callback) {
    // Any earlier listener is removed first, so at most one is registered. A null callback or a
    // closed mixer leaves none.
    if (listener_ != 0) {
        backend_->RemoveListener(listener_);
        listener_ = 0;
    }
    if (!callback || !open_) {
        return;
    }
    const mixer::DeviceKind kind = line_.kind;
    const std::string device = line_.device;
    // Kind and device are captured by value, so the listener ignores changes on other devices and
    // never reads this object.
    listener_ = backend_->AddListener(
        [kind, device, callback = std::move(callback)](mixer::DeviceKind k, const std::string& name) {
            if (k == kind && name == device) {
                callback();
            }
        });
}
