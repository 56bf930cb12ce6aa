// The volume slider: clicks, drags and releases, keys clamped to the range, the wheel, the thumb
// geometry, and the mixer binding in both directions (over a seam, and over a device's line).
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>
#include <thread>

#include "UiTestSupport.h"
#include "tests/platform/mixer/FakeMixerBackend.h"
#include "ui/ResourceModule.h"
#include "ui/VSliderCtrl.h"

namespace {

// Each test gets a fresh shown dialog holding a 100x24 slider over 0..100 at position 0.
struct Panel {
    RecordingDialog dialog;
    VSliderCtrl slider;
    Panel() {
        dialog.resize(200, 60);
        slider.CreateControl(&dialog, 1030, QRect(10, 10, 100, 24));
        slider.SetRange(0, 100);
        slider.SetPos(0);
        // Bitmap 189 is 12x12, per the resource test, and that size gives the thumb geometry
        // asserted later.
        slider.SetThumbBitmaps(ProgramModule().LoadBitmap(189), QImage());
        slider.SetChannelBitmaps(ProgramModule().LoadBitmap(188), QImage());
        // Mixer changes reach the UI thread through Qt's queue here (the program's mailbox).
        slider.SetUiPoster([](std::function<void()> work) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
            return true;
        });
        dialog.show();
    }
    // Pumps pending events, turns each recorded WM_HSCROLL into a (code, position) pair from
    // wParam's low and high words, then clears the record so the next call returns only newer
    // messages.
    std::vector<std::pair<UINT, UINT>> Scrolls() {
        QCoreApplication::processEvents();
        std::vector<std::pair<UINT, UINT>> out;
        for (const auto& m : dialog.Of(WM_HSCROLL)) {
            out.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
        }
        dialog.messages.clear();
        return out;
    }
};

using Scrolls = std::vector<std::pair<UINT, UINT>>;

TEST(SliderTest, AClickSetsThePositionAndTheReleaseConfirmsIt) {
    Panel p;
    // A press at x = 50 on the 100-wide slider maps to position 50 and posts a track message
    // immediately.
    QTest::mousePress(&p.slider, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(p.slider.GetPos(), 50);
    EXPECT_EQ(p.Scrolls(), (Scrolls{{SB_THUMBTRACK, 50}}));
    QTest::mouseRelease(&p.slider, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(p.Scrolls(), (Scrolls{{SB_THUMBPOSITION, 50}}));
    // On the current position: nothing moves and nothing is posted, neither on release.
    QTest::mousePress(&p.slider, Qt::LeftButton, {}, QPoint(50, 12));
    QTest::mouseRelease(&p.slider, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_TRUE(p.Scrolls().empty());
    // Dragging outside the width changes nothing.
    QTest::mousePress(&p.slider, Qt::LeftButton, {}, QPoint(20, 12));
    // With the left button held, a move to local x = 150, beyond the 100 width, keeps the position
    // the press gave.
    QMouseEvent away(QEvent::MouseMove, QPointF(150, 12), QPointF(160, 22), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&p.slider, &away);
    EXPECT_EQ(p.slider.GetPos(), 20);
    QTest::mouseRelease(&p.slider, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(p.Scrolls(), (Scrolls{{SB_THUMBTRACK, 20}, {SB_THUMBPOSITION, 20}}));
}

TEST(SliderTest, KeysMoveByLineAndPageWithinTheRange) {
    Panel p;
    p.slider.setFocus();
    struct Case {
        int start;
        Qt::Key key;
        int end;
        UINT code;
    };
    // Line keys step by 1 and page keys by 10, clamped to 0..100. At 100, PageDown still posts
    // SB_PAGEDOWN with 100.
    const Case cases[] = {
        {50, Qt::Key_Down, 51, SB_LINEDOWN},      {50, Qt::Key_Right, 51, SB_LINEDOWN},
        {50, Qt::Key_Up, 49, SB_LINEUP},          {0, Qt::Key_Left, 0, SB_LINEUP},
        {90, Qt::Key_PageDown, 100, SB_PAGEDOWN}, {100, Qt::Key_PageDown, 100, SB_PAGEDOWN},
        {10, Qt::Key_PageUp, 0, SB_PAGEUP},
    };
    for (const auto& c : cases) {
        p.slider.SetPos(c.start);
        // Discards any messages left by SetPos, so only the key's messages are compared.
        p.Scrolls();
        QTest::keyPress(&p.slider, c.key);
        EXPECT_EQ(p.slider.GetPos(), c.end) << c.start << " key " << c.key;
        QTest::keyRelease(&p.slider, c.key);
        // The press posts the key's code with the new position, and the release posts SB_ENDSCROLL
        // with the same position.
        EXPECT_EQ(p.Scrolls(),
                  (Scrolls{{c.code, static_cast<UINT>(c.end)}, {SB_ENDSCROLL, static_cast<UINT>(c.end)}}));
    }
    // Home and End leave the position unchanged and post nothing.
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
        p.slider.SetPos(40);
        QTest::keyClick(&p.slider, key);
        EXPECT_EQ(p.slider.GetPos(), 40);
        EXPECT_TRUE(p.Scrolls().empty());
    }
}

TEST(SliderTest, TheThumbStaysInsideAndTheWheelOutsideDoesNothing) {
    Panel p;
    p.slider.SetPos(100);
    // 100 - 12 = 88 of travel; (24 - 12) / 2 = 6 from the top. At 50 the left edge is 88 × 50 /
    // 100 = 44.
    EXPECT_EQ(p.slider.GetThumbRect(), QRect(88, 6, 12, 12));  // right edge on the client's right edge
    p.slider.SetPos(0);
    EXPECT_EQ(p.slider.GetThumbRect().left(), 0);
    p.slider.SetPos(50);
    EXPECT_EQ(p.slider.GetThumbRect().left(), 44);
    // This slider is never created as a control and has no thumb picture.
    VSliderCtrl flat;
    flat.resize(100, 24);
    flat.SetRange(0, 10);
    EXPECT_EQ(flat.GetThumbRect().size(), QSize(20, 15));  // no thumb picture: 20 x (height - 9)
    // With an empty range, min equal to max, the thumb covers the whole client rect.
    flat.SetRange(5, 5);
    EXPECT_EQ(flat.GetThumbRect(), flat.rect());

    QWheelEvent outside(QPointF(150, 12), QPointF(160, 22), {}, QPoint(0, 120), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&p.slider, &outside);
    EXPECT_EQ(p.slider.GetPos(), 50);
    // One downward notch of -120 inside the width raises the position by one, from 50 to 51.
    QWheelEvent inside(QPointF(30, 12), QPointF(40, 22), {}, QPoint(0, -120), Qt::NoButton, {},
                       Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&p.slider, &inside);
    EXPECT_EQ(p.slider.GetPos(), 51);
}

// 16 steps, starting at 4. value and writes are atomics because another thread touches them, and
// lock keeps the callback from being replaced while it is running.
class FakeMixer : public MixerControl {
public:
    int Steps() const override { return 16; }
    int GetPosition() const override { return value.load(); }
    bool SetPosition(int position) override {
        value = position;
        ++writes;
        return true;
    }
    void SetChangeCallback(std::function<void()> callback) override {
        std::lock_guard<std::mutex> guard(lock);
        changed = std::move(callback);
    }
    // The value is stored first, then the callback is called under the lock, so a concurrent
    // Detach cannot clear it mid-call.
    void ChangeFromOutside(int v) {
        value = v;
        std::lock_guard<std::mutex> guard(lock);
        if (changed) {
            changed();
        }
    }
    std::atomic<int> value{4};
    std::atomic<int> writes{0};
    std::mutex lock;
    std::function<void()> changed;
};

TEST(SliderTest, TheMixerFollowsTheSliderAndTheSliderFollowsTheMixer) {
    Panel p;
    auto mixer = std::make_shared<FakeMixer>();
    ASSERT_TRUE(p.slider.Attach(mixer));
    // The range maximum comes from Steps() and the position from the mixer's starting value of 4.
    EXPECT_EQ(p.slider.GetRangeMax(), 16);
    EXPECT_EQ(p.slider.GetPos(), 4);
    QTest::mousePress(&p.slider, Qt::LeftButton, {}, QPoint(75, 12));
    QTest::mouseRelease(&p.slider, Qt::LeftButton, {}, QPoint(75, 12));
    ASSERT_TRUE(WaitFor([&] { return mixer->value.load() == p.slider.GetPos(); }));
    EXPECT_EQ(mixer->value.load(), 12);                         // 75 / 100 x 17
    // The callback fires on another thread. The slider catches up only once the poster's queued
    // work runs, which WaitFor pumps for.
    std::thread outside([&] { mixer->ChangeFromOutside(3); });  // the audio layer's thread
    outside.join();
    ASSERT_TRUE(WaitFor([&] { return p.slider.GetPos() == 3; }));
    p.slider.Detach();
    // Detach must take the slider's callback off the mixer.
    EXPECT_FALSE(mixer->changed);
}

// Bound to a stereo line 0..65535 in 32 steps: the louder channel gives the position, the balance
// is kept when the slider writes, and changes made elsewhere move the slider.
TEST(SliderTest, BoundToADeviceLineTheSliderShowsAndWritesItsChannels) {
    Panel p;
    auto backend = std::make_shared<mixertest::FakeMixerBackend>();
    backend->Add(mixer::DeviceKind::Playback, "sink.a", "Built-in Audio", {30000, 10000});
    ASSERT_TRUE(p.slider.Init(-1, mixer::kDstSpeakers, mixer::kSrcWaveOut, backend));
    ASSERT_NE(p.slider.Mixer(), nullptr);
    EXPECT_TRUE(p.slider.isEnabled());
    EXPECT_EQ(p.slider.GetRangeMax(), 32);
    // 65535 / 32 truncates to 2047, the volume of one step.
    EXPECT_EQ(p.slider.Mixer()->delta, 2047);
    // The louder channel gives the position: 30000 / 2047 = 14.66, truncated to 14.
    EXPECT_EQ(p.slider.GetPos(), 14);
    // (10000 - 30000) / 30000 = -0.667, negative meaning left-heavy.
    EXPECT_NEAR(p.slider.Mixer()->balance, -0.667, 0.001);

    p.slider.setFocus();
    // Two steps to position 16 give 16 × 2047 = 32752 on the louder left. The right channel keeps
    // the ratio: 32752 × 10000 / 30000 = 10917.
    QTest::keyClick(&p.slider, Qt::Key_Right);
    QTest::keyClick(&p.slider, Qt::Key_Right);
    ASSERT_TRUE(WaitFor([&] {
        return backend->Volume("sink.a") == std::vector<std::uint32_t>{32752, 10917};
    })) << testing::PrintToString(backend->Volume("sink.a"));

    std::thread outside([&] {
        // 8188 / 2047 = 4 exactly, and with the left channel at 0 the balance becomes +1.
        backend->ChangeFromOutside(mixer::DeviceKind::Playback, "sink.a", {0, 8188});
    });
    outside.join();
    ASSERT_TRUE(WaitFor([&] { return p.slider.GetPos() == 4; }));
    EXPECT_NEAR(p.slider.Mixer()->balance, 1.0, 0.001);  // now all on the right
    // Another device's change leaves the slider alone.
    backend->Add(mixer::DeviceKind::Playback, "sink.b", "Other", {0, 0});
    // Sent from the test thread; processEvents runs anything queued before the check.
    backend->ChangeFromOutside(mixer::DeviceKind::Playback, "sink.b", {65535, 65535});
    QCoreApplication::processEvents();
    EXPECT_EQ(p.slider.GetPos(), 4);

    // Bound again to a line that is not there: unbound, disabled, nothing listens any more.
    EXPECT_FALSE(p.slider.Init(-1, mixer::kDstWaveIn, mixer::kSrcMicrophone, backend));
    EXPECT_FALSE(p.slider.isEnabled());
    EXPECT_EQ(p.slider.Mixer(), nullptr);
    EXPECT_EQ(backend->ListenerCount(), 0u);
}

TEST(SliderTest, WithoutAReadableControlTheSliderStaysDisabled) {
    Panel p;
    auto none = std::make_shared<mixertest::FakeMixerBackend>();
    // A backend with no lines cannot bind, so the slider stays disabled.
    EXPECT_FALSE(p.slider.Init(-1, mixer::kDstSpeakers, mixer::kSrcWaveOut, none));
    EXPECT_FALSE(p.slider.isEnabled());
    // A line whose values cannot be read is bound, but the slider stays disabled.
    auto unreadable = std::make_shared<mixertest::FakeMixerBackend>();
    unreadable->Add(mixer::DeviceKind::Record, "source.a", "Mic", {20000});
    // With reads failing, Init still returns true and a mixer is attached, but the slider is not
    // enabled.
    unreadable->failReads = true;
    EXPECT_TRUE(p.slider.Init(0, mixer::kDstWaveIn, mixer::kSrcMicrophone, unreadable));
    EXPECT_FALSE(p.slider.isEnabled());
    EXPECT_NE(p.slider.Mixer(), nullptr);
}

}  // namespace
