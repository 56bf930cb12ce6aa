// The painted volume slider of the dial panel: a channel picture stretched over the control and a
// thumb picture moving horizontally; follows mouse, wheel and keys and posts WM_HSCROLL to its
// parent for every change.
//
//   idle --button down on it--> dragging (mouse grabbed) --button up--> idle
#pragma once

#include <QImage>
#include <memory>

#include "ui/CMixerBase.h"
#include "ui/CSliderCtrl.h"

class VSliderCtrl : public CMixerFader {
public:
    explicit VSliderCtrl(QWidget* parent = nullptr);

    // Binds the slider to the volume control of a mixer line (wave device -1: InitPreferred).
    // FALSE, the slider disabled, without such a control; TRUE once bound, the slider enabled only
    // when the control's values can be read. Null backend: the process's sound server connection.
    BOOL InitPreferred(int destinationType, int sourceType,
                       std::shared_ptr<mixer::MixerBackend> backend = nullptr);
    BOOL Init(int waveDevice, int destinationType, int sourceType,
              std::shared_ptr<mixer::MixerBackend> backend = nullptr);
    // The bound control, or null.
    CMixerBase* Mixer() const { return mixer_.get(); }

    BOOL SetChannelBitmaps(const QImage& normal, const QImage& disabled);
    BOOL SetThumbBitmaps(const QImage& normal, const QImage& active);
    // FALSE outside 0..width or when the position would not change.
    virtual BOOL SetPosFromPoint(int x, int y);
    virtual QRect GetThumbRect() const;
    // Posts WM_HSCROLL (code, position) to the parent.
    void Notify(UINT code);

    COLORREF bkColor;
    COLORREF thumbColor;
    bool IsDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<CMixerBase> mixer_;
    QImage channel_, channelDisabled_, thumb_, thumbActive_;
    QRect thumbRect_;
    bool dragging_ = false;
    bool changed_ = false;
};
