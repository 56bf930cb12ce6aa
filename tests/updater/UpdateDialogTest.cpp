// The progress dialog offscreen: its texts, what the worker shows through it, retry, cancel.
#include "updater/QtPrompter.h"
#include "updater/UpdateDialog.h"

#include "updater/UpdaterTexts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace updater {
namespace {

// Test prompter that logs every box as "caption|text" and answers each question from the front of
// its queue, so tests can check both which boxes the dialog raised and in what order.
class AnsweringPrompter : public Prompter {
public:
    std::vector<std::string> shown;
    std::vector<bool> answers;  // for questions, in order; No when they run out
    void Inform(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "|" + text);
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "|" + text);
        if (answers.empty())
            return false;
        bool yes = answers.front();
        answers.erase(answers.begin());
        return yes;
    }
};

// Lets the test hold the worker at a point until it says go on.
class Gate {
public:
    // The gate only ever opens. A Wait that starts after Open returns at once, so the worker and
    // the test need no agreed order.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // On the worker thread only: the UI thread must keep handling the worker's calls.
    void Wait() {
        std::unique_lock lock(mutex_);
        // The predicate form returns at once when Open came first and rides out spurious wake-ups.
        cv_.wait(lock, [this] { return open_; });
    }
    // Polled from the UI thread through WaitFor, which keeps the event loop turning between looks.
    bool IsOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Writes into a screenshots folder under QUILLO_BINARY_DIR, making it first. A failed save is not
// checked, so it never fails a test.
void SaveScreenshot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(QUILLO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name);
}

// Handles the worker's calls until the condition holds; the deadline is only for a broken dialog.
bool WaitFor(const std::function<bool()>& condition) {
    // 30 seconds, far beyond any normal run, so only a dialog that never reaches the condition
    // hits it.
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait runs the event loop for 10 ms, and that is what delivers the worker's view calls
        // to the dialog on this thread.
        QTest::qWait(10);
    }
    return true;
}

// Before any work the dialog shows its caption and label, its bar at 10, and a single push button
// carrying the cancel text.
TEST(UpdateDialog, ShowsTheWorkersProgressAndTheSuccessBox) {
    AnsweringPrompter prompter;
    UpdateDialog dialog(prompter);
    EXPECT_EQ(dialog.windowTitle().toStdString(), texts::kDialogCaption);
    EXPECT_EQ(dialog.StatusText().toStdString(), texts::kDialogLabel);
    EXPECT_EQ(dialog.ProgressValue(), 10);
    auto* button = dialog.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), texts::kCancelButton);

    Gate shown;
    Gate finish;
    dialog.show();
    // 256 of 1024 KiB with a total, so the status string is dropped and the label becomes "
    // 256k/1024k". The bar is then set directly to 33.
    dialog.Start([&](UpdateView& view, const std::atomic<bool>&) {
        view.Progress(256, 1024, "ignored");
        view.SetProgressBar(33);
        shown.Open();
        // Holds the worker here so the label and bar can be read while the job is still running.
        finish.Wait();
        return JobResult{JobResult::Kind::installed, {}};
    });
    ASSERT_TRUE(WaitFor([&] { return shown.IsOpen(); }));
    EXPECT_EQ(dialog.StatusText().toStdString(), " 256k/1024k");
    EXPECT_EQ(dialog.ProgressValue(), 33);
    SaveScreenshot(dialog, "updater-progress.png");

    finish.Open();
    // Once the job returns installed, the dialog closes as Accepted with the bar at 100, and it
    // raises exactly one box, the done message.
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.Result().kind, JobResult::Kind::installed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ProgressValue(), 100);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0], std::string(texts::kDialogCaption) + "|" + texts::kDone);
}

// Answers Yes then No. The worker's two AskRetry calls must receive them in that order, and a
// failed result adds a third box with the reason after a newline.
TEST(UpdateDialog, RetryQuestionGoesThroughThePromptServiceAndFailureIsExplained) {
    AnsweringPrompter prompter;
    prompter.answers = {true, false};
    UpdateDialog dialog(prompter);
    dialog.show();
    std::vector<bool> retries;
    dialog.Start([&](UpdateView& view, const std::atomic<bool>&) {
        retries.push_back(view.AskRetry());
        retries.push_back(view.AskRetry());
        return JobResult{JobResult::Kind::failed, "原因"};
    });
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.Result().kind, JobResult::Kind::failed);
    EXPECT_EQ(retries, (std::vector<bool>{true, false}));
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[0], std::string(texts::kAutoUpdateCaption) + "|" + texts::kRetryQuestion);
    EXPECT_EQ(prompter.shown[2], std::string(texts::kDialogCaption) + "|" + texts::kFailed + "\n原因");
}

// The first cancel attempt is answered No and the second Yes, so one run tests both paths of the
// confirmation.
TEST(UpdateDialog, CancelAsksFirstAndStopsTheWorkerOnYes) {
    AnsweringPrompter prompter;
    prompter.answers = {false, true};
    UpdateDialog dialog(prompter);
    dialog.show();
    Gate started;
    dialog.Start([&](UpdateView& view, const std::atomic<bool>& cancel) {
        started.Open();
        // Keeps reporting progress until the cancel flag is set, so only the dialog's cancel can
        // end this job.
        while (!cancel.load()) {
            view.Progress(1, 2, "");
        }
        return JobResult{JobResult::Kind::cancelled, {}};
    });
    ASSERT_TRUE(WaitFor([&] { return started.IsOpen(); }));

    // Escape leads to the same confirmation as the button. With No, the cancel flag stays clear
    // and the dialog stays open.
    QTest::keyClick(&dialog, Qt::Key_Escape);  // answered No: the download goes on
    EXPECT_FALSE(dialog.Cancelling());
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);  // answered Yes
    EXPECT_TRUE(dialog.Cancelling());
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.Result().kind, JobResult::Kind::cancelled);
    ASSERT_EQ(prompter.shown.size(), 2u) << "no failure box after a cancel";
    EXPECT_EQ(prompter.shown[1], std::string(texts::kAutoUpdateCaption) + "|" + texts::kConfirmCancel);
}

// Qt's translations are not shipped, so the standard buttons would read "OK", "Yes" and "No".
TEST(UpdaterMessageBoxes, SpeakChinese) {
    // Whether the box asks a question, and each standard button it must hold together with the
    // Chinese text expected on it.
    struct Case {
        bool question;
        std::vector<std::pair<QMessageBox::StandardButton, const char*>> buttons;
    } cases[] = {
        {false, {{QMessageBox::Ok, "确定"}}},
        {true, {{QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}}},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        SetUpPromptBox(box, c.question, texts::kDialogCaption, texts::kDone);
        EXPECT_EQ(box.windowTitle().toStdString(), texts::kDialogCaption);
        EXPECT_EQ(box.buttons().size(), static_cast<qsizetype>(c.buttons.size()));
        for (const auto& [which, text] : c.buttons) {
            ASSERT_NE(box.button(which), nullptr);
            EXPECT_EQ(box.button(which)->text().toStdString(), text);
        }
        // Only the information box is shown and grabbed for its screenshot.
        if (!c.question) {
            box.show();
            QApplication::processEvents();
            SaveScreenshot(box, "updater-done-box.png");
        }
    }
}

}  // namespace
}  // namespace updater

// Widgets need a QApplication, so one is made before any test runs. Qt takes its own arguments
// first, then gtest parses what is left.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
