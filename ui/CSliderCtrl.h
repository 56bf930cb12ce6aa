// A trackbar's model: range, position (always kept within the range), page and line sizes.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/CWnd.h"

class CSliderCtrl : public CWndImpl<QWidget> {
public:
    explicit CSliderCtrl(QWidget* parent = nullptr) : CWndImpl<QWidget>(parent) {}

    void SetRange(int min, int max, bool redraw = true);
    int GetRangeMin() const { return min_; }
    int GetRangeMax() const { return max_; }
    int GetPos() const { return pos_; }
    // Clamped to the range.
    void SetPos(int pos);
    int GetPageSize() const { return pageSize_; }
    void SetPageSize(int size) { pageSize_ = size; }
    int GetLineSize() const { return lineSize_; }
    void SetLineSize(int size) { lineSize_ = size; }

private:
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int pageSize_ = 20;
    int lineSize_ = 1;
};

// A mixer volume control as the slider sees it; the audio layer implements it. Positions are
// slider steps 0..Steps(). The change callback may come from any thread.
class MixerControl {
public:
    virtual ~MixerControl() = default;
    virtual int Steps() const = 0;
    virtual int GetPosition() const = 0;
    virtual bool SetPosition(int position) = 0;
    virtual void SetChangeCallback(std::function<void()> callback) = 0;
};

// A slider bound to a mixer control: its own scroll notifications come back to it and set the
// mixer; mixer changes move it (the audio layer's thread hands them to the UI thread through the
// poster, the core's mailbox; without one they are not followed).
class CMixerFader : public CSliderCtrl {
public:
    static constexpr UINT kMixerChangeMessage = 0x3D1;  // MM_MIXM_CONTROL_CHANGE
    // Hands work to the UI thread from any thread; false when refused.
    using UiPoster = std::function<bool(std::function<void()>)>;

    explicit CMixerFader(QWidget* parent = nullptr);
    ~CMixerFader() override;

    // Before Attach: the way mixer changes reach the UI thread.
    void SetUiPoster(UiPoster post) { post_ = std::move(post); }

    // Binds the control (null unbinds): range 0..Steps(), position from the mixer.
    bool Attach(std::shared_ptr<MixerControl> control);
    void Detach();
    bool IsBound() const { return control_ != nullptr; }

protected:
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::shared_ptr<MixerControl> control_;
    UiPoster post_;
};
