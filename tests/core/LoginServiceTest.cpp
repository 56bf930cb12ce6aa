// The login service without a window: what the login worker shows reaches the view only on the
// UI thread (the drain), its failure box is asked there through the mailbox, and a cancelled
// login shows nothing at all. The web back end is a loopback port where nothing listens.
#include "core/LoginService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MessageBoxService.h"
#include "core/AppCore.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers every box with its first button and notes the thread that asked.
class ThreadNotingBoxes : public MessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override {
        std::lock_guard<std::mutex> hold(lock);
        texts.push_back(request.text);
        threads.push_back(std::this_thread::get_id());
        return FirstButtonOf(request.style);
    }
    std::mutex lock;
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
};

class RecordingLoginView : public LoginView {
public:
    void SetStatusText(const std::string& text) override { Record("status " + text); }
    void EnableLoginButton(bool enable) override { Record(enable ? "button on" : "button off"); }
    void SetBusy(bool busy) override { Record(busy ? "busy" : "idle"); }
    void SetAccountTexts(const std::string& account, const std::string&) override {
        Record("account " + account);
    }
    void ShowDiagnosis() override { Record("diagnosis"); }
    int ShowUpdatePrompt(const UpdatePromptInfo&) override {
        Record("update prompt");
        return IDCANCEL;
    }
    void Record(const std::string& what) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread) << what << " must run on the UI thread";
        log.push_back(what);
    }
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::string> log;
};

struct LoginFixture : ::testing::Test {
    LoginFixture() {
        SetMessageBoxService(&boxes);
        core.Mailbox().SetWaker([] {});
        core.Login().SetView(&view);
    }
    ~LoginFixture() override {
        core.Login().SetView(nullptr);
        SetMessageBoxService(nullptr);
    }
    // The UI thread drains until `done` or the deadline (generous: only proves nothing hangs).
    bool DrainUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            core.Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    testsupport::TempDir dir;
    // Before the web client is first built (the core builds it): both back ends refuse at once.
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::FreeTcpPort());
    ScopedEnv primary{"QUILLO_WEB_PRIMARY", closed};
    ScopedEnv backup{"QUILLO_WEB_BACKUP", closed};
    ScopedEnv data{"QUILLO_DATA_DIR", dir.File("data")};
    ThreadNotingBoxes boxes;
    AppCore core;
    RecordingLoginView view;
};

TEST_F(LoginFixture, AnUnreachableBackEndIsToldOnTheUiThreadAndTheDialogGoesIdle) {
    LoginRequest request;
    request.accountText = "10001";
    request.passwordText = "quillo1";
    core.Login().Start(request);
    ASSERT_TRUE(DrainUntil([&] { return !view.log.empty() && view.log.back() == "idle"; }));
    EXPECT_THAT(view.log, Contains("status 正在准备数据，请稍候......"));
    EXPECT_THAT(view.log, Contains("status 当前连接失败，正在重试......"));
    EXPECT_THAT(view.log, Contains("status 连接服务器失败......"));
    EXPECT_THAT(view.log, Contains("diagnosis")) << "the box's Yes opens the diagnosis";
    std::lock_guard<std::mutex> hold(boxes.lock);
    EXPECT_THAT(boxes.texts, ElementsAre("登录失败，无法连接到服务器。是否启用故障诊断程序？"));
    ASSERT_EQ(boxes.threads.size(), 1u);
    EXPECT_EQ(boxes.threads[0], view.uiThread) << "the worker asks through the mailbox";
    EXPECT_FALSE(core.Registration().LoginWaiting()) << "nothing was registered";
    EXPECT_TRUE(DrainUntil([] { return LoginWorker::RunningCount() == 0; }));
}

TEST_F(LoginFixture, ACancelledLoginShowsNothingMore) {
    LoginRequest request;
    request.accountText = "10001";
    request.passwordText = "quillo1";
    core.Login().Start(request);
    core.Login().Cancel();
    ASSERT_TRUE(DrainUntil([] { return LoginWorker::RunningCount() == 0; }));
    core.Drain();
    EXPECT_THAT(view.log, IsEmpty());
    std::lock_guard<std::mutex> hold(boxes.lock);
    EXPECT_THAT(boxes.texts, IsEmpty());
}

}  // namespace
