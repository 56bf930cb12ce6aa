// Faces animate only while they can be seen: in the text of a box on the screen. A face deleted,
// a box hidden, minimised or closed with its chat window stops its timer; shown again, or the face
// back by an undo, it goes on. A face file is read from disk once, however many boxes show it and
// however often it loops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <deque>
#include <functional>

#include "im/chat/CIMChatDLG.h"
#include "im/chat/FaceFrames.h"
#include "tests/im/WindowsUiSupport.h"

namespace {

const QString kFaces = QString(QUILLO_BINARY_DIR) + "/app/faces/";

// Copies of two of the build's faces under a folder of the test's own, so that the reads of
// these files are the test's alone (the cache keeps what other tests of the run read).
class FaceAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::copy(kFaces + "7.gif", folder_.filePath("7.gif")));
        ASSERT_TRUE(QFile::copy(kFaces + "12.gif", folder_.filePath("12.gif")));
        face7_ = folder_.filePath("7.gif").toStdString();
        face12_ = folder_.filePath("12.gif").toStdString();
        readsBefore_ = FaceFrameCache::Instance().FileReads();
    }
    std::size_t Reads() const { return FaceFrameCache::Instance().FileReads() - readsBefore_; }

    // The picture a box's document shows for the face file now.
    static qint64 ShownPicture(const CIMEditCtrl& box, const std::string& path) {
        const QVariant picture = box.document()->resource(
            QTextDocument::ImageResource, FaceAnimations::FaceUrl(QString::fromStdString(path)));
        return picture.value<QPixmap>().cacheKey();
    }

    QTemporaryDir folder_;
    std::string face7_, face12_;
    std::size_t readsBefore_ = 0;
};

// Runs events until the box animates that many face files.
::testing::AssertionResult Animating(const CIMEditCtrl& box, std::size_t expected) {
    if (testsupport::WaitUntil([&] { return box.RunningAnimations() == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << box.RunningAnimations() << " running, not " << expected;
}

TEST_F(FaceAnimationTest, AFaceAnimatesOnlyWhileItCanBeSeen) {
    QWidget window;
    window.resize(300, 120);
    auto* box = new CIMEditCtrl(&window);
    box->resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    const struct {
        const char* moment;
        std::function<void()> act;
        std::size_t running;
    } steps[] = {
        {"text without a face", [&] { QTest::keyClicks(box, "hi"); }, 0},
        {"a face typed", [&] { ASSERT_TRUE(box->InsertFaceFile(face7_, 7)); }, 1},
        {"four more of the same face",
         [&] {
             for (int i = 0; i < 4; ++i) {
                 ASSERT_TRUE(box->InsertFaceFile(face7_, 7));
             }
         },
         1},
        {"another face", [&] { ASSERT_TRUE(box->InsertFaceFile(face12_, 12)); }, 2},
        {"the other face deleted", [&] { QTest::keyClick(box, Qt::Key_Backspace); }, 1},
        {"every copy of the first deleted",
         [&] {
             for (int i = 0; i < 5; ++i) {
                 QTest::keyClick(box, Qt::Key_Backspace);
             }
         },
         0},
        {"the delete undone", [&] { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); }, 1},
        {"the window hidden", [&] { window.hide(); }, 0},
        {"the window shown again", [&] { window.show(); }, 1},
        {"the window minimised", [&] { window.showMinimized(); }, 0},
        {"the window restored", [&] { window.showNormal(); }, 1},
        {"the window closed", [&] { window.close(); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.moment);
        step.act();
        EXPECT_TRUE(Animating(*box, step.running));
        // What stopped stays stopped (no timer is left to wake it).
        QApplication::processEvents();
        EXPECT_EQ(box->RunningAnimations(), step.running);
    }
    EXPECT_EQ(Reads(), 2u) << "each face file read once";
}

TEST_F(FaceAnimationTest, AFaceFileIsReadOnceHoweverOftenItLoops) {
    QWidget window;
    window.resize(300, 250);
    CIMEditCtrl first(&window), second(&window);
    first.setGeometry(0, 0, 300, 120);
    second.setGeometry(0, 125, 300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (CIMEditCtrl* box : {&first, &second}) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(box->InsertFaceFile(face7_, 7));
        }
    }
    const auto frames = FaceFrameCache::Instance().Frames(QString::fromStdString(face7_));
    ASSERT_TRUE(frames && frames->Animated());
    const qint64 firstFrame = frames->pictures.front().cacheKey();
    // Each box plays the face past its first frame and round to it again: a whole loop.
    for (CIMEditCtrl* box : {&first, &second}) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ShownPicture(*box, face7_) != firstFrame; }));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ShownPicture(*box, face7_) == firstFrame; }));
    }
    EXPECT_EQ(Reads(), 1u);
}

// The chat window's two boxes: a face sent (from the input into the history), one typed and not
// sent, the window closed by its close button and opened again, the chat closed.
TEST_F(FaceAnimationTest, AChatsFacesRunOnlyWhileItsWindowShows) {
    std::vector<std::string> sent;
    ChatWindowHooks hooks;
    hooks.send = [&](const std::string&, const std::string& body) { sent.push_back(body); };
    hooks.ownIdentity = [] { return std::make_pair(std::string("小明"), std::string("10000001")); };
    CIMChatDLG chat(hooks);
    chat.Create();
    chat.SetReady(true);
    IMContact bob;
    bob.id = "10000002";
    bob.nickname = "Bob";
    chat.OpenChat(bob);
    chat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    // The history finds a sent face by its name in the faces folder: the test's copies.
    CIMEditCtrl::SetFacesFolder(folder_.path().toStdString());
    const std::unique_ptr<void, void (*)(void*)> restoreFolder(
        &chat, [](void*) { CIMEditCtrl::SetFacesFolder(""); });

    ASSERT_TRUE(chat.Input().InsertFaceFile(face7_, 7));
    EXPECT_TRUE(Animating(chat.Input(), 1));
    chat.OnSend();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Animating(chat.Input(), 0)) << "the sent face left the input box";
    EXPECT_TRUE(Animating(chat.History(), 1)) << "and shows in the history";

    ASSERT_TRUE(chat.Input().InsertFaceFile(face12_, 12));
    EXPECT_TRUE(Animating(chat.Input(), 1)) << "a face typed and not sent";

    auto* close = dynamic_cast<QWidget*>(chat.GetDlgItem(1152));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_FALSE(chat.isVisible());
    EXPECT_TRUE(Animating(chat.Input(), 0)) << "closed";
    EXPECT_TRUE(Animating(chat.History(), 0)) << "closed";

    chat.show();
    EXPECT_TRUE(Animating(chat.Input(), 1)) << "opened again";
    EXPECT_TRUE(Animating(chat.History(), 1)) << "opened again";

    chat.CloseCurrentContact();  // the last chat: the window goes too
    ASSERT_FALSE(chat.isVisible());
    chat.show();
    EXPECT_TRUE(Animating(chat.Input(), 0)) << "nothing left of the closed chat";
    EXPECT_TRUE(Animating(chat.History(), 0)) << "nothing left of the closed chat";
    EXPECT_EQ(Reads(), 2u) << "each face file read once";
}

}  // namespace
