// The animated picture: the GIF reader on good and broken data, frame delays and disposal,
// still pictures, files, and stopping while playing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>

#include "UiTestSupport.h"
#include "tests/ui/RepaintWatch.h"
#include "tools/skinpaint/GifWriter.h"
#include "ui/CPictureEx.h"
#include "ui/ColorRef.h"
#include "ui/GifBlockReader.h"

namespace {

QImage Solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

QByteArray TwoFrames(int delay1, int delay2, int disposal2) {
    return WriteGif(
        20, 10,
        {{Solid(20, 10, Qt::blue), {0, 0}, delay1, 1}, {Solid(10, 10, Qt::red), {10, 0}, delay2, disposal2}});
}

GifStructure Read(const QByteArray& bytes) {
    auto gif = ReadGifStructure(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    EXPECT_TRUE(gif);
    return gif ? *gif : GifStructure{};
}

TEST(GifReaderTest, CutsAnAnimationIntoSelfContainedFrames) {
    const GifStructure gif = Read(TwoFrames(3, 5, 2));
    EXPECT_EQ(gif.screenWidth, 20);
    EXPECT_EQ(gif.colorTableSize, 768);
    ASSERT_EQ(gif.graphicBlockCount, 2);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[1].left, 10);
    EXPECT_EQ(gif.frames[1].width, 10);
    EXPECT_EQ(gif.frames[1].delay, 5);
    EXPECT_EQ(gif.frames[1].disposal, 2);
    const auto& bytes = gif.frames[1].gif;
    EXPECT_EQ(bytes.back(), 0x3B);
    EXPECT_FALSE(QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "GIF").isNull());
}

TEST(GifReaderTest, DelaysBelowFiveAndMissingDelaysPlayAtAHundredMilliseconds) {
    struct Case {
        int delay;
        int ms;
    };
    for (const Case c : {Case{3, 100}, Case{4, 100}, Case{5, 50}, Case{10, 100}, Case{-1, 100}, Case{0, 100},
                         Case{250, 2500}}) {
        EXPECT_EQ(GifFrameDelayMs(c.delay), c.ms) << c.delay;
    }
    const GifStructure noControl = Read(
        WriteGif(4, 4, {{Solid(4, 4, Qt::red), {0, 0}, -1, 0}, {Solid(4, 4, Qt::green), {0, 0}, -1, 0}}));
    ASSERT_EQ(noControl.frames.size(), 2u);
    EXPECT_EQ(noControl.frames[0].delay, -1);
}

TEST(GifReaderTest, EveryTruncationAndCorruptionFailsCleanly) {
    const QByteArray good = TwoFrames(10, 10, 1);
    for (int n = 0; n < good.size(); ++n) {
        const auto gif = ReadGifStructure(reinterpret_cast<const std::uint8_t*>(good.constData()),
                                          static_cast<std::size_t>(n));
        if (gif) {
            EXPECT_LE(gif->graphicBlockCount, 2);
            for (const auto& f : gif->frames) {
                EXPECT_LE(f.gif.size(), static_cast<std::size_t>(n) + 1);
            }
        }
    }
    QByteArray lying = good;
    lying[800] = static_cast<char>(0xFF);  // a sub-block length past the end
    lying.truncate(820);
    ReadGifStructure(reinterpret_cast<const std::uint8_t*>(lying.constData()),
                     static_cast<std::size_t>(lying.size()));
    EXPECT_FALSE(ReadGifStructure(reinterpret_cast<const std::uint8_t*>("PNG"), 3));
    CPictureEx picture;
    // Cut inside the first frame: no graphic block is whole. (Cut inside the second, the first is
    // shown still.)
    EXPECT_FALSE(picture.Load(good.left(805)));
    EXPECT_FALSE(picture.IsPrepared());
    EXPECT_FALSE(picture.Draw());
    EXPECT_FALSE(picture.Load(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)));
}

TEST(PictureTest, AStillGifIsDrawnOnceAndAnAnimationPlaysWithItsDisposal) {
    // One image among several extensions: still.
    QByteArray still = WriteGif(6, 6, {{Solid(6, 6, Qt::green), {0, 0}, 10, 0}});
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(still));
    EXPECT_FALSE(picture.IsAnimated());
    EXPECT_TRUE(picture.Draw());
    EXPECT_EQ(picture.Shown().pixelColor(3, 3), QColor(Qt::green));
    EXPECT_EQ(picture.size(), QSize(6, 6));

    // Frame 2 (red, right half) has the disposal under test; frame 3 (green, left half) is shown
    // after it: with disposal 2 the right half is back to the background colour by then.
    struct Case {
        int disposal;
        bool redRemains;
    };
    picture.show();  // an animation advances only where it can be seen
    for (const Case c : {Case{2, false}, Case{1, true}}) {
        const QByteArray gif = WriteGif(20, 10,
                                        {{Solid(10, 10, Qt::blue), {0, 0}, 5, 1},
                                         {Solid(10, 10, Qt::red), {10, 0}, 5, c.disposal},
                                         {Solid(10, 10, Qt::green), {0, 0}, 100, 1}});
        ASSERT_TRUE(picture.Load(gif));
        EXPECT_EQ(picture.FrameDelays(), (std::vector<int>{5, 5, 100}));
        EXPECT_EQ(picture.FrameDisposals(), (std::vector<int>{1, c.disposal, 1}));
        EXPECT_FALSE(picture.Draw());  // an animation plays on its thread
        EXPECT_TRUE(picture.IsPlaying());
        ASSERT_TRUE(WaitFor([&] { return picture.Shown().pixelColor(5, 5) == QColor(Qt::green); }));
        const QColor right = picture.Shown().pixelColor(15, 5);
        if (c.redRemains) {
            EXPECT_EQ(right, QColor(Qt::red));
        } else {
            EXPECT_EQ(right, ColorRefToQColor(picture.BkColor()));
        }
        picture.Stop();
        EXPECT_FALSE(picture.IsPlaying());
    }
}

// An animation costs nothing where nobody sees it: in a hidden or minimised window it waits on
// its frame with no timer, and goes on when it shows again.
TEST(PictureTest, AnAnimationAdvancesOnlyWhileItCanBeSeen) {
    QWidget window;
    window.resize(60, 40);
    CPictureEx* picture = new CPictureEx(&window);
    ASSERT_TRUE(picture->Load(WriteGif(20, 10,
                                       {{Solid(20, 10, Qt::blue), {0, 0}, 5, 1},
                                        {Solid(20, 10, Qt::red), {0, 0}, 5, 1},
                                        {Solid(20, 10, Qt::green), {0, 0}, 5, 1}})));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picture->Draw();
    EXPECT_TRUE(picture->IsAdvancing());
    QList<QColor> seen;
    ASSERT_TRUE(WaitFor([&] {
        const QColor c = picture->Shown().pixelColor(5, 5);
        if (!seen.contains(c)) {
            seen.push_back(c);
        }
        return seen.size() == 3;
    }));

    for (auto away : {+[](QWidget& w) { w.hide(); }, +[](QWidget& w) { w.showMinimized(); }}) {
        away(window);
        QTest::qWait(200);  // the frame due while away found nobody to show it to
        EXPECT_FALSE(picture->IsAdvancing());
        EXPECT_TRUE(picture->IsPlaying());
        const QImage held = picture->Shown();
        QTest::qWait(200);
        EXPECT_EQ(picture->Shown(), held);

        window.showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(WaitFor([&] { return picture->IsAdvancing() && picture->Shown() != held; }));
    }
}

// Every frame covers the picture with opaque pixels: a frame repaints the picture, and the
// window under it never.
TEST(PictureTest, AFrameRepaintsThePictureAlone) {
    struct Counted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } window;
    window.resize(60, 40);
    CPictureEx* picture = new CPictureEx(&window);
    ASSERT_TRUE(picture->Load(
        WriteGif(20, 10, {{Solid(20, 10, Qt::blue), {0, 0}, 5, 1}, {Solid(20, 10, Qt::red), {0, 0}, 5, 1}})));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picture->Draw();
    QTest::qWait(100);
    window.paints = 0;
    RepaintWatch paints(*picture);
    EXPECT_GE(paints.PaintsDuring(300), 3);
    EXPECT_EQ(window.paints, 0);
}

// A frame sends the screen only the pixels that changed, and a frame equal to the one shown
// (as an advert's first frame often repeats its last) paints nothing.
TEST(PictureTest, AFramePaintsOnlyThePixelsThatChanged) {
    struct PaintRects : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            }
            return false;
        }
    } paints;
    QImage dotted = Solid(40, 10, Qt::blue);
    dotted.setPixelColor(30, 4, Qt::red);
    dotted.setPixelColor(31, 5, Qt::red);
    QWidget window;
    window.resize(60, 40);
    CPictureEx* picture = new CPictureEx(&window);
    ASSERT_TRUE(picture->Load(WriteGif(
        40, 10, {{Solid(40, 10, Qt::blue), {0, 0}, 5, 1}, {dotted, {0, 0}, 5, 1}, {dotted, {0, 0}, 5, 1}})));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picture->Draw();
    QTest::qWait(100);
    picture->installEventFilter(&paints);
    QTest::qWait(500);  // three cycles and more
    picture->removeEventFilter(&paints);
    EXPECT_GE(paints.rects.size(), 4u);
    for (const QRect& rect : paints.rects) {
        EXPECT_EQ(rect, QRect(30, 4, 2, 2));
    }
    EXPECT_EQ(picture->Shown().pixelColor(0, 0), QColor(Qt::blue));
}

// What the UI thread is given to do while the event loop runs: every timer event, call posted to
// it and paint, of any object, as "<event> <receiver class> <receiver name>". A frame source that
// outlives its picture (a timer the picture does not own, a single-shot call, a thread posting
// frames) shows here even when nothing of it reaches a widget any more.
class UiThreadActivity : public QObject {
public:
    UiThreadActivity() { qApp->installEventFilter(this); }
    ~UiThreadActivity() override { qApp->removeEventFilter(this); }

    const std::vector<std::string>& Seen() const { return seen_; }
    // What was seen since the last call.
    std::vector<std::string> Take() { return std::exchange(seen_, {}); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        static const std::map<QEvent::Type, std::string> kWatched = {
            {QEvent::Timer, "timer"},
            {QEvent::MetaCall, "posted call"},
            {QEvent::Paint, "paint"},
            {QEvent::UpdateRequest, "update request"}};
        if (const auto it = kWatched.find(event->type()); it != kWatched.end()) {
            seen_.push_back(it->second + " " + watched->metaObject()->className() + " " +
                            watched->objectName().toStdString());
        }
        return false;
    }

private:
    std::vector<std::string> seen_;
};

// A picture destroyed while it plays leaves nothing running behind: from its destruction on, the
// UI thread only repaints the place it left in the window, and then has nothing to do for several
// frames' time.
TEST(PictureTest, DestroyingAPlayingPictureEndsItsFrames) {
    using ::testing::AllOf;
    using ::testing::AnyOf;
    using ::testing::Contains;
    using ::testing::Each;
    using ::testing::EndsWith;
    using ::testing::IsEmpty;
    using ::testing::StartsWith;
    struct Counted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } window;
    window.setObjectName("window");
    window.resize(300, 320);
    auto* picture = new CPictureEx(&window);
    picture->setObjectName("picture");
    ASSERT_TRUE(picture->LoadGifResource(201));
    EXPECT_EQ(picture->PictureSize(), QSize(237, 287));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    picture->Draw();
    ASSERT_TRUE(picture->IsPlaying());
    ASSERT_TRUE(picture->IsAdvancing());
    const std::vector<int> delays = picture->FrameDelays();
    const int longestFrameMs = GifFrameDelayMs(*std::max_element(delays.begin(), delays.end()));
    UiThreadActivity activity;
    const auto framePainted = Contains(AllOf(StartsWith("paint "), EndsWith(" picture")));
    ASSERT_TRUE(WaitFor([&] { return ::testing::Matches(framePainted)(activity.Seen()); }))
        << "the frames of a playing picture are not seen";
    activity.Take();

    window.paints = 0;
    delete picture;
    ASSERT_TRUE(WaitFor([&] { return window.paints > 0; }));
    EXPECT_THAT(activity.Take(),
                Each(AllOf(AnyOf(StartsWith("update request "), StartsWith("paint ")), EndsWith(" window"))))
        << "while the window painted the place the picture left";
    QTest::qWait(3 * longestFrameMs);
    EXPECT_THAT(activity.Take(), IsEmpty()) << "after the window painted the place the picture left";
    EXPECT_TRUE(RunningWidgetTimers(window).empty());
}

TEST(PictureTest, OtherPictureFilesAreShownStillAtTheirPixelSize) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("ad.jpg");
    ASSERT_TRUE(Solid(73, 41, QColor(200, 120, 40)).save(jpeg, "JPG"));
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFile(jpeg.toStdString()));
    EXPECT_EQ(picture.size(), QSize(73, 41));
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.LoadFile(dir.filePath("missing.jpg").toStdString()));
    EXPECT_FALSE(LoadPictureFromFile(jpeg.toStdString()).isNull());
    QImage canvas = Solid(100, 100, Qt::white);
    QPainter p(&canvas);
    EXPECT_FALSE(DrawPicture(p, QImage(), 0, 0, 0, 0));
    EXPECT_TRUE(DrawPicture(p, LoadPictureFromFile(jpeg.toStdString()), 0, 0, 0, 0));
}

}  // namespace
