// Shared parts of the program's end-to-end tests.
#include "tests/e2e/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Log.h"
#include "mainwnd/LogonDlg.h"
#include "ui/SharedResources.h"
#include "web/WebServerInterface.h"
#include "webpages/RecordingBrowserView.h"

// Points at the local environment in RunProgramTestsInEnvironment only while its tests run, and
// only if that environment started and its setup accepted it; otherwise it stays null.
LoginEnvironment* g_env = nullptr;
std::string g_envProblem;

// The condition is checked before the clock, so one that holds is reported true even past the
// deadline. Each round runs queued events for up to 20 ms, then sleeps 5 ms; with the default
// 30000 ms that is at most a few thousand rounds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void SaveScreenshot(QWidget& widget, const std::string& name) {
    const QString folder = QStringLiteral(QUILLO_BINARY_DIR "/screenshots");
    // mkpath creates any missing parent folders and succeeds if the folder already exists, so
    // repeated screenshots need no check.
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

ContactItem* FindContact(ContactGroupModel& book, const std::string& name) {
    for (const auto& group : book.Groups()) {
        for (const auto& row : group->contacts) {
            // Groups and rows are searched in order, so with duplicate names the first match wins.
            if (row->record.name == name) {
                return row.get();
            }
        }
    }
    return nullptr;
}

void SelectContact(ContactGroupModel& book, const std::string& name) {
    for (const auto& group : book.Groups()) {
        // The row's position within its own group, which RowTop needs.
        int index = 0;
        for (const auto& row : group->contacts) {
            if (row->record.name == name) {
                // The group is expanded and laid out first so that RowTop gives the row's current
                // position; one pixel below its top puts the hit inside the row.
                group->expanded = true;
                book.Layout();
                group->HitTest(group->RowTop(index) + 1);
                book.SelectGroup(group.get());
                return;
            }
            ++index;
        }
    }
    // Non-fatal: the calling test goes on and is marked failed.
    ADD_FAILURE() << "no contact " << name;
}

void UseEnvironment(const LoginEnvironment& env) {
    ::setenv("QUILLO_WEB_PRIMARY", env.webPrimary().c_str(), 1);
    ::setenv("QUILLO_WEB_BACKUP", env.webBackup().c_str(), 1);
    ::setenv("QUILLO_LOCAL_IP", "127.0.0.1", 1);
    ::setenv("QUILLO_STUN_PORT", std::to_string(env.stunPort()).c_str(), 1);
}

void PrepareProgramTests(int& argc, char** argv) {
    // A platform the caller already set is kept. This must happen before RunProgramTests
    // constructs the QApplication.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
}

int RunProgramTests(int& argc, char** argv, const std::string& talkLog) {
    // The program's talk log (SIP trace included) beside the test, for a failure's story.
    OpenTalkLog(std::string(QUILLO_BINARY_DIR "/") + talkLog);
    // Built after InitGoogleTest has taken its own flags out of argc and argv.
    QApplication app(argc, argv);
    GetSharedResources();
    // The program's web pages (the community page shows itself two minutes after a login) use the
    // recording browser; a test of the real one puts it back.
    static RecordingBrowsers browsers;
    SetBrowserFactory(RecordingBrowserFactory(browsers));
    const int result = RUN_ALL_TESTS();
    // Runs while the application object still exists.
    WebServerInterface::GetInstance().Shutdown();
    return result;
}

int RunProgramTestsInEnvironment(int& argc, char** argv, const std::string& talkLog,
                                 const EnvironmentSetup& configure) {
    PrepareProgramTests(argc, argv);
    LoginEnvironment env;
    if (env.Start(g_envProblem)) {
        UseEnvironment(env);
        // An empty `configure` counts as accepted. A refusal leaves g_env null, so every
        // ProgramTest skips with g_envProblem.
        if (!configure || configure(env, g_envProblem)) {
            g_env = &env;
        }
    }
    const int result = RunProgramTests(argc, argv, talkLog);
    // Cleared before `env` goes out of scope.
    g_env = nullptr;
    return result;
}

void ProgramTest::SetUp() {
    if (!g_env) {
        GTEST_SKIP() << g_envProblem;
    }
    data_ = std::make_unique<testsupport::TempDir>();
    ::setenv("QUILLO_DATA_DIR", data_->path().c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", data_->File("docs").c_str(), 1);
    SetMessageBoxService(&boxes_);
}

void ProgramTest::TearDown() {
    // The main window goes first because it was built on the core; the message box service is
    // cleared only after both are gone.
    main_.reset();
    core_.reset();
    SetMessageBoxService(nullptr);
    ::unsetenv("QUILLO_DATA_DIR");
}

void ProgramTest::WriteSettings(const std::function<void(PreferenceSetting&)>& edit) {
    PreferenceSetting settings(data_->File("PRESET.DAT"));
    if (edit) {
        edit(settings);
    }
    // On failure this returns from WriteSettings, and the test continues unless it checks for
    // fatal failures.
    ASSERT_TRUE(settings.SavePreferences());
}

void ProgramTest::StartProgram() {
    core_ = std::make_unique<AppCore>();
    main_ = std::make_unique<MainFrameDlg>(*core_);
    main_->Start();
}

void ProgramTest::PressLogin(const std::string& account, const std::string& password) {
    LogonDlg& logon = *main_->Logon();
    logon.AccountEdit().SetText(account);
    logon.PasswordEdit().SetText(password);
    // Clicks the button by sending its click notification, not through the mouse.
    logon.SendMessage(WM_COMMAND, MAKEWPARAM(1038, BN_CLICKED));
}

void ProgramTest::LogInAndWaitRegistered(const std::string& account, const std::string& password) {
    PressLogin(account, password);
    // The environment's server log is attached to the failure. g_env is non-null here because
    // SetUp skips otherwise.
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1 && main_->isVisible(); }))
        << g_env->KamailioLog();
}
