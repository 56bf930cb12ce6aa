// Text carets blink only for a while after the last input.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <utility>

#include "ui/CaretBlinkTimeout.h"

namespace {

// Counts the timer events of a line edit's text control: its caret blink.
class BlinkCounter : public QObject {
public:
    // The filter goes on each child the edit has now; children added later are not counted.
    explicit BlinkCounter(QLineEdit& edit) {
        for (QObject* child : edit.children()) {
            child->installEventFilter(this);
        }
    }
    int Take() { return std::exchange(count_, 0); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The bool adds 0 or 1. Returning false lets every event still reach its target.
        count_ += event->type() == QEvent::Timer;
        return false;
    }

private:
    int count_ = 0;
};

TEST(CaretBlinkTest, TheCaretRestsWithoutInputAndBlinksAgainOnAKey) {
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(flashTime, 0);
    {
        // The limit is three flash periods, counted from the last input.
        CaretBlinkTimeout timeout(3 * flashTime);
        QLineEdit edit;
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        BlinkCounter blinks(edit);
        QTest::keyClick(&edit, Qt::Key_1);
        QTest::qWait(flashTime);
        EXPECT_TRUE(timeout.Blinking());
        EXPECT_GT(blinks.Take(), 0) << "the caret does not blink at first";
        // The time limit counts from the last input.
        for (int i = 0; i < 100 && timeout.Blinking(); ++i) {
            QTest::qWait(100);
        }
        ASSERT_FALSE(timeout.Blinking());
        // Drops the blinks counted before blinking stopped.
        blinks.Take();
        QTest::qWait(flashTime * 2);
        EXPECT_EQ(blinks.Take(), 0) << "the caret still blinks without input";

        QTest::keyClick(&edit, Qt::Key_5);
        EXPECT_TRUE(timeout.Blinking());
        QTest::qWait(flashTime);
        EXPECT_GT(blinks.Take(), 0) << "a key did not make the caret blink again";
        EXPECT_EQ(edit.text(), "15");
    }
    // Once the timeout object is gone, the system flash time must be back to its first value.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
}

}  // namespace
