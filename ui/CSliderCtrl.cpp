// The trackbar model and the mixer binding.
#include "ui/CSliderCtrl.h"

#include "ui/WindowRegistry.h"

void CSliderCtrl::SetRange(int min, int max, bool redraw) {
    min_ = min;
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
    if (redraw) {
        update();
    }
}

void CSliderCtrl::SetPos(int pos) {
    pos_ = std::clamp(pos, min_, max_);
    update();
}

CMixerFader::CMixerFader(QWidget* parent) : CSliderCtrl(parent) {}

CMixerFader::~CMixerFader() {
    Detach();
}

bool CMixerFader::Attach(std::shared_ptr<MixerControl> control) {
    Detach();
    if (!control) {
        return false;
    }
    control_ = std::move(control);
    SetRange(0, control_->Steps());
    SetPos(control_->GetPosition());
    // The change comes on the audio layer's thread: it only posts; on the UI thread the slider is
    // found by its handle, or nothing happens when it is gone.
    if (post_) {
        const HWND self = GetSafeHwnd();
        control_->SetChangeCallback(
            [post = post_, self] { post([self] { ::SendMessage(self, kMixerChangeMessage, 0, 0); }); });
    }
    return true;
}

void CMixerFader::Detach() {
    if (control_) {
        control_->SetChangeCallback(nullptr);
        control_.reset();
    }
}

bool CMixerFader::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_HSCROLL && control_) {
        control_->SetPosition(GetPos());
    }
    return false;  // the parent still sees the notification
}

LRESULT CMixerFader::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMixerChangeMessage) {
        if (control_) {
            SetPos(control_->GetPosition());
        }
        return 0;
    }
    return CSliderCtrl::WindowProc(message, wParam, lParam);
}
