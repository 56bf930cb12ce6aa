// Finding and reading a line's mute control.
#include "ui/mutecontrol.h"

#include <atomic>

#include "app/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/mixer/PulseMixerBackend.h"

namespace {

DWORD NextControlId() {
    // The counter starts at 1, so every found control gets a distinct non-zero id, while 0 means
    // none (Close sets it).
    static std::atomic<DWORD> next{1};
    return next++;
}

}  // namespace

mutecontrol::mutecontrol(std::shared_ptr<mixer::MixerBackend> backend) : backend_(std::move(backend)) {}

void mutecontrol::Init(int waveDevice, CWnd* ownerWindow, int destinationType, int sourceType,
                       std::shared_ptr<mixer::MixerBackend> backend) {
    owner = ownerWindow;
    // Close runs first so every early return below leaves found FALSE; a passed backend replaces
    // the stored one, and the shared backend is used only when none is held.
    Close();
    if (backend) {
        backend_ = std::move(backend);
    }
    if (!backend_) {
        backend_ = mixer::SharedMixerBackend();
    }
    const mixer::DeviceKind kind = mixer::KindOfDestination(destinationType);
    if (backend_->Devices(kind).empty()) {
        return;  // no mixer on this machine: silently nothing
    }
    // A negative wave device means the preferred device named in the registry store, opened with
    // index -1; otherwise the explicit index is used with no preferred name.
    const std::string preferred =
        waveDevice < 0 ? mixer::PreferredDevice(platform::RegistryStore(), kind) : "";
    mixer::MixerLine line = mixer::OpenMixerLine(*backend_, preferred, waveDevice < 0 ? -1 : waveDevice,
                                                 destinationType, sourceType, mixer::kControlMute);
    // Only a missing source line shows a message box; other open errors leave the control silently
    // not found.
    if (line.error == mixer::LineError::NoSource) {
        ShowMessageBox("GetLinInfo Resource out!", "Quillo", MB_OK);
        return;
    }
    if (!line.ok()) {
        return;
    }
    line_ = std::move(line);
    muteControlId = NextControlId();
    found = TRUE;
}

void mutecontrol::Close() {
    found = FALSE;
    muteControlId = 0;
    line_ = {};
}

int mutecontrol::GetMute() const {
    if (!found || !backend_) {
        return -1;
    }
    const auto muted = backend_->ReadMute(line_.kind, line_.device);
    // Returns 1 when muted, 0 when not, and -1 when nothing is found, there is no backend, or the
    // read gives no value.
    return muted ? (*muted ? 1 : 0) : -1;
}
