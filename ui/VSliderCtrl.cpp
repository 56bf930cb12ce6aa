// Geometry, painting and input of the volume slider.
#include "ui/VSliderCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/ColorRef.h"
#include "ui/SkinDraw.h"
#include "ui/WindowRegistry.h"

VSliderCtrl::VSliderCtrl(QWidget* parent)
    : CMixerFader(parent), bkColor(GetSysColor(COLOR_BTNFACE)), thumbColor(GetSysColor(COLOR_BTNTEXT)) {
    setFocusPolicy(Qt::StrongFocus);
}

BOOL VSliderCtrl::InitPreferred(int destinationType, int sourceType,
                                std::shared_ptr<mixer::MixerBackend> backend) {
    // A wave device of -1 makes Init open the preferred device.
    return Init(-1, destinationType, sourceType, std::move(backend));
}

BOOL VSliderCtrl::Init(int waveDevice, int destinationType, int sourceType,
                       std::shared_ptr<mixer::MixerBackend> backend) {
    if (GetSafeHwnd() == kNullHwnd) {
        return FALSE;
    }
    setEnabled(false);
    auto control = std::make_shared<CMixerBase>(std::move(backend));
    const BOOL opened = waveDevice < 0 ? control->OpenPreferred(destinationType, sourceType)
                                       : control->OpenDevice(waveDevice, destinationType, sourceType);
    // The old control is detached and dropped whatever the outcome, so a failed open leaves the
    // slider disabled with Mixer() null.
    Detach();
    mixer_.reset();
    if (!opened) {
        return FALSE;
    }
    mixer_ = control;
    const bool readable = control->ReadValues();
    Attach(control);  // range 0..steps without redraw, then the position read from the mixer
    // The slider is bound even when the values cannot be read, but it then stays disabled.
    setEnabled(readable);
    update();
    return TRUE;
}

BOOL VSliderCtrl::SetChannelBitmaps(const QImage& normal, const QImage& disabled) {
    channel_ = normal;
    channelDisabled_ = disabled;
    update();
    return TRUE;
}

BOOL VSliderCtrl::SetThumbBitmaps(const QImage& normal, const QImage& active) {
    thumb_ = normal;
    thumbActive_ = active;
    // Only the size is kept, at the origin; a null thumb clears it so GetThumbRect falls back to
    // its default size.
    thumbRect_ = normal.isNull() ? QRect() : QRect(0, 0, normal.width(), normal.height());
    update();
    return TRUE;
}

BOOL VSliderCtrl::SetPosFromPoint(int x, int) {
    const int w = width();
    if (x < 0 || x > w || w <= 0) {
        return FALSE;
    }
    // The y coordinate is ignored, and the range is widened by one so each value gets an equal
    // slice of the width; e.g. width 100, range 0..10: x=50 gives 5.5, which truncates to 5, and
    // x=100 gives 11, which is clamped to 10.
    const int pos =
        static_cast<int>(static_cast<double>(x) / w * (GetRangeMax() - GetRangeMin() + 1) + GetRangeMin());
    const int clamped = std::clamp(pos, GetRangeMin(), GetRangeMax());
    // An unchanged position returns FALSE so the mouse handlers post no notification.
    if (clamped == GetPos()) {
        return FALSE;
    }
    SetPos(clamped);
    return TRUE;
}

QRect VSliderCtrl::GetThumbRect() const {
    const QRect client = rect();
    const int min = GetRangeMin();
    const int max = GetRangeMax();
    if (min == max) {
        return client;
    }
    // e.g. width 200, range 0..100, position 50 gives x=100, and with the default 20 px thumb the
    // left edge becomes 90; the branches below keep the whole thumb inside the client area.
    int x = static_cast<int>(static_cast<double>(client.width()) * (GetPos() - min) / (max - min)) +
            client.left();
    const int tw = thumbRect_.isNull() ? 20 : thumbRect_.width();
    // The thumb is centred vertically; e.g. height 30 with no thumb picture gives th=21 and top =
    // 15 - 10 = 5.
    const int th = thumbRect_.isNull() ? client.height() - 9 : thumbRect_.height();
    x -= tw / 2;
    const int right = client.left() + client.width();
    int left;
    if (x + tw > right) {
        left = right - tw;
    } else if (x >= client.left()) {
        left = x;
    } else {
        left = client.left();
    }
    const int top = client.top() + client.height() / 2 - th / 2;
    return QRect(left, top, tw, th);
}

void VSliderCtrl::Notify(UINT code) {
    // Posted, not sent: the parent handles it later, with the position packed into the high word
    // (MAKEWPARAM keeps its low 16 bits) and this slider's handle in lParam so the parent can tell
    // sliders apart. Nothing happens without a parent.
    if (CWnd* parentWindow = GetParent()) {
        ::PostMessage(parentWindow->GetSafeHwnd(), WM_HSCROLL,
                      MAKEWPARAM(code, static_cast<unsigned>(GetPos())), HwndToLParam(GetSafeHwnd()));
    }
}

void VSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The disabled picture is used only when one was set; otherwise a disabled slider shows the
    // normal channel.
    const QImage& channel = (!isEnabled() && !channelDisabled_.isNull()) ? channelDisabled_ : channel_;
    if (!channel.isNull()) {
        StretchBitmap(p, channel, 0, 0, width(), height());
    } else {
        p.fillRect(rect(), ColorRefToQColor(bkColor));
    }
    const QRect thumbAt = GetThumbRect();
    if (!thumb_.isNull()) {
        DrawBitmapAt(thumbAt.topLeft(), p, thumb_);
    } else {
        p.fillRect(thumbAt, ColorRefToQColor(thumbColor));
    }
}

void VSliderCtrl::mousePressEvent(QMouseEvent* event) {
    // Only a left press starts a drag; changed_ is reset so the release reports a final position
    // only if this drag moved the thumb.
    if (event->button() != Qt::LeftButton || dragging_) {
        CMixerFader::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    changed_ = false;
    setFocus();
    const QPoint at = event->position().toPoint();
    if (SetPosFromPoint(at.x(), at.y())) {
        changed_ = true;
        Notify(SB_THUMBTRACK);
    }
    repaint();
}

void VSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        CMixerFader::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // Each change while dragging sends its own tracking notification.
    if (SetPosFromPoint(at.x(), at.y())) {
        changed_ = true;
        Notify(SB_THUMBTRACK);
        repaint();
    }
}

void VSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        CMixerFader::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    const QPoint at = event->position().toPoint();
    // The release point is applied once more, then SB_THUMBPOSITION follows once if anything moved
    // during the drag.
    if (SetPosFromPoint(at.x(), at.y())) {
        Notify(SB_THUMBTRACK);
        changed_ = true;
    }
    if (changed_) {
        Notify(SB_THUMBPOSITION);
        changed_ = false;
    }
    repaint();
}

void VSliderCtrl::wheelEvent(QWheelEvent* event) {
    // Accepted even when ignored, so the wheel event is not passed on to the parent.
    event->accept();
    if (!rect().contains(event->position().toPoint())) {
        return;  // the wheel over another window does nothing
    }
    // One notch is 120; smaller deltas truncate to 0 and are dropped, e.g. 60 gives no step.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        return;
    }
    // A trackbar moves towards its minimum when the wheel turns away from the user.
    const int before = GetPos();
    SetPos(GetPos() - steps * GetLineSize());
    // Nothing is posted when SetPos left the position where it was, e.g. already at an end of the
    // range.
    if (GetPos() != before) {
        Notify(steps > 0 ? SB_LINEUP : SB_LINEDOWN);
        Notify(SB_ENDSCROLL);
    }
    repaint();
}

void VSliderCtrl::keyPressEvent(QKeyEvent* event) {
    int pos = GetPos();
    UINT code;
    switch (event->key()) {
        case Qt::Key_PageUp:
            // Moves are clamped to the range, yet a notification is still posted when the position
            // is already at an end.
            pos = std::max(GetRangeMin(), pos - GetPageSize());
            code = SB_PAGEUP;
            break;
        case Qt::Key_PageDown:
            pos = std::min(GetRangeMax(), pos + GetPageSize());
            code = SB_PAGEDOWN;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            pos = std::max(GetRangeMin(), pos - GetLineSize());
            code = SB_LINEUP;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            pos = std::min(GetRangeMax(), pos + GetLineSize());
            code = SB_LINEDOWN;
            break;
        case Qt::Key_Home:
        // Home and End are swallowed without moving the thumb.
        case Qt::Key_End:
            event->accept();
            return;
        default:
            CMixerFader::keyPressEvent(event);
            return;
    }
    // The position is set and painted before the notification is posted, so the parent reads the
    // new value.
    SetPos(pos);
    repaint();
    Notify(code);
    event->accept();
}

void VSliderCtrl::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Releasing a movement key ends the scroll sequence, as the wheel does after each
            // step.
            Notify(SB_ENDSCROLL);
            event->accept();
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return;
        default:
            CMixerFader::keyReleaseEvent(event);
    }
}
