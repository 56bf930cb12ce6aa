// The balloon window, its end rules, and the entry points.
#include "ui/BalloonNotice.h"

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/CWnd.h"
#include "ui/SharedResources.h"
#include "ui/UiThread.h"

// Atomic so the flag can be set away from the UI thread while the notices' timers read it.
std::atomic<bool> g_closeBalloon{false};

namespace {
constexpr int kTickMs = 30;
constexpr int kMaxVisibleMs = 9999;
constexpr int kMaxTextWidth = 250;
constexpr int kStem = 14;
constexpr int kPad = 10;

// A function-local static, so the list exists on first use; the constructor adds each notice and
// End removes it.
QList<CBalloonMsgWnd*>& Open() {
    static QList<CBalloonMsgWnd*> open;
    return open;
}
}  // namespace

CBalloonMsgWnd::CBalloonMsgWnd(std::string text, int icon, std::optional<QPoint> point)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      text_(std::move(text)),
      icon_(icon),
      point_(point ? *point : QCursor::pos()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFont(GetSharedResources()->NormalFont());
    const QFontMetrics fm(font());
    // Word wrap at kMaxTextWidth sets the width; the 1000-pixel height only gives the measurement
    // room.
    const QRect textBox =
        fm.boundingRect(QRect(0, 0, kMaxTextWidth, 1000), Qt::TextWordWrap, QString::fromStdString(text_));
    const int iconSpace = icon_ > 0 ? 22 : 0;
    // For two wrapped lines measuring 250 × 32 with an icon, w = 250 + 20 + 22 = 292 and h =
    // max(32, 16) + 20 + 14 = 66, the top kStem pixels being left for the stem.
    const int w = textBox.width() + 2 * kPad + iconSpace;
    const int h = std::max(textBox.height(), icon_ > 0 ? 16 : 0) + 2 * kPad + kStem;
    resize(w, h);
    // The stem's tip sits on the point, 20 pixels in from the balloon's left edge.
    move(point_.x() - 20, point_.y());
    Open().push_back(this);
    // The timer runs from construction, before show(); Tick skips ticks while the window is
    // hidden, so the visible time starts only once it appears.
    timerId_ = startTimer(kTickMs);
}

CBalloonMsgWnd::GuiState CBalloonMsgWnd::CurrentGuiState() {
    return {QApplication::focusWidget(), QApplication::activeWindow(), QWidget::mouseGrabber()};
}

void CBalloonMsgWnd::End() {
    // The guard makes repeated calls harmless: the timer is killed, the list entry removed and
    // close() called once only.
    if (ended_) {
        return;
    }
    ended_ = true;
    killTimer(timerId_);
    Open().removeAll(this);
    close();  // deletes the window
}

void CBalloonMsgWnd::Tick() {
    if (ended_) {
        return;
    }
    if (closeRequested_ || g_closeBalloon.load()) {
        End();
        return;
    }
    if (!isVisible()) {
        return;  // the time and focus rules count only while visible
    }
    // The counter is raised before the test, so it includes the current tick: the 333rd visible
    // tick gives 9990 and survives, the 334th gives 10020 and ends the notice.
    if (++visibleTicks_ * kTickMs > kMaxVisibleMs) {
        End();
        return;
    }
    const GuiState now = CurrentGuiState();
    // The first tick that finds a focus widget records the baseline; while the program has no
    // focus widget nothing is recorded, so the focus rule cannot end the notice.
    if (!haveSnapshot_ || snapshot_.focus == nullptr) {
        if (now.focus != nullptr) {
            snapshot_ = now;
            haveSnapshot_ = true;
        }
        return;
    }
    // Any difference in focus, active window or mouse grabber from the baseline ends the notice,
    // so a change that is undone before the next tick goes unseen.
    if (now != snapshot_) {
        End();
    }
}

void CBalloonMsgWnd::timerEvent(QTimerEvent*) {
    Tick();
}

void CBalloonMsgWnd::mousePressEvent(QMouseEvent*) {
    End();  // a click pops the balloon
}

void CBalloonMsgWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel offsets put the 1-pixel pen on pixel centres; the body starts below the kStem
    // strip kept for the stem.
    const QRectF body(0.5, kStem + 0.5, width() - 1.0, height() - kStem - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    QPainterPath stem;
    // The tip at x = 20 matches the move() in the constructor; the base spans 14 to 34 and reaches
    // one pixel into the body, so the union gives one outline.
    stem.moveTo(20, 0.5);
    stem.lineTo(14, kStem + 1);
    stem.lineTo(34, kStem + 1);
    stem.closeSubpath();
    path = path.united(stem);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0xFF, 0xFF, 0xF2));
    fill.setColorAt(1, QColor(0xFF, 0xF6, 0xD5));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x9A, 0x8A, 0x5A), 1));
    p.drawPath(path);
    int x = kPad;
    if (icon_ > 0) {
        static const QColor colours[] = {QColor(), QColor(0x2B, 0x7F, 0xD0), QColor(0xE8, 0xA2, 0x0C),
                                         QColor(0xD9, 0x3A, 0x2E)};
        // The index is clamped at 3, so an icon above 3 gets the error colour and the "x" glyph;
        // entry 0 is never read, since this branch needs icon_ > 0.
        const QColor c = colours[std::min(icon_, 3)];
        const QRectF disc(x, kStem + kPad, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        if (icon_ == 2) {
            QPainterPath tri;
            tri.moveTo(disc.center().x(), disc.top());
            tri.lineTo(disc.right(), disc.bottom());
            tri.lineTo(disc.left(), disc.bottom());
            tri.closeSubpath();
            p.drawPath(tri);
        } else {
            p.drawEllipse(disc);
        }
        p.setPen(Qt::white);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(disc.adjusted(0, 2, 0, 0), Qt::AlignCenter, icon_ == 1 ? "i" : icon_ == 2 ? "!" : "x");
        p.setFont(font());
        x += 22;
    }
    p.setPen(QColor(0x33, 0x2A, 0x10));
    // The text starts at x = 32 with an icon and 10 without, and wraps within the remaining width.
    p.drawText(QRect(x, kStem + kPad, width() - x - kPad, height() - kStem - 2 * kPad),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text_));
}

void ShowBalloonMsg(const std::string& text, const QPoint* point, int icon) {
    CheckUiThread("ShowBalloonMsg");
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // Cleared before the empty-text check, so even an empty call cancels a pending close;
    // otherwise the new notice would end at its first tick.
    g_closeBalloon = false;
    // An empty string counts too, since all_of is true for no characters.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
        return;  // nothing to show: the notice ends at once
    }
    std::optional<QPoint> where;
    if (point != nullptr) {
        where = *point;
    }
    auto* balloon = new CBalloonMsgWnd(text, icon, where);
    balloon->show();
}

void ShowBalloonMsgAtWindow(const std::string& text, HWND window, int icon) {
    CheckUiThread("ShowBalloonMsgAtWindow");
    CWnd* target = CWnd::FromHandle(window);
    if (target == nullptr) {
        ShowBalloonMsg(text, nullptr, icon);
        return;
    }
    // A rectangle's right and bottom lie one past its last pixel.
    const QRect r = target->GetWindowRect();
    // For left 100 and width 200, the centre x is (100 + 100 + 200) / 2 = 200.
    const QPoint centre((r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2);
    ShowBalloonMsg(text, &centre, icon);
}

QList<CBalloonMsgWnd*> OpenBalloons() {
    // Returns a copy, so a caller can end notices while iterating even though End removes them
    // from the list.
    return Open();
}
