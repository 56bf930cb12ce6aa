// What the in-process end-to-end tests of the program share: waiting while the UI thread runs,
// screenshots, the program's environment for the loopback servers, and the test program's frame.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/AppCore.h"
#include "mainwnd/MainFrameDlg.h"
#include "phonebook/model/ContactGroupModel.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/support/PeerProcess.h"

// The test program's servers while its tests run, or null when they could not be started
// (g_envProblem says why, and the tests skip with it).
extern LoginEnvironment* g_env;
extern std::string g_envProblem;

// Runs the UI thread's events until `done` or the time is up; false on time-out.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);
// Saves the widget as build/screenshots/<name>.png.
void SaveScreenshot(QWidget& widget, const std::string& name);
// A contact's row of the phone book, or null.
ContactItem* FindContact(ContactGroupModel& book, const std::string& name);
// A contact's row, selected as a click selects it.
void SelectContact(ContactGroupModel& book, const std::string& name);
// Points the program at the environment's servers (web back end, local address, STUN port).
void UseEnvironment(const LoginEnvironment& env);

// main() of a test program: offscreen unless told otherwise, then GoogleTest's arguments.
void PrepareProgramTests(int& argc, char** argv);
// The rest of main(): the talk log, the application object, the shared UI resources, the tests,
// then the web client's shut-down. Returns the tests' verdict.
int RunProgramTests(int& argc, char** argv, const std::string& talkLog);
// The whole main() of a test program over one login environment: starts it (g_env), points the
// program at it and runs `configure` on it, which may add servers of its own or refuse with the
// reason; then the tests.
using EnvironmentSetup = std::function<bool(LoginEnvironment& env, std::string& problem)>;
int RunProgramTestsInEnvironment(int& argc, char** argv, const std::string& talkLog,
                                 const EnvironmentSetup& configure = {});

// The frame of one test of the whole program: skipped without the servers; otherwise a fresh data
// folder (documents inside it) and the message boxes recorded. On tear-down the program goes
// before the box service does.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the data folder's settings file: the defaults, changed by `edit`.
    void WriteSettings(const std::function<void(PreferenceSetting&)>& edit = {});
    // A new core and main window, started: the logon window shows.
    void StartProgram();
    // Types the account and the password into the logon window and presses its login button.
    void PressLogin(const std::string& account, const std::string& password);
    // PressLogin, then waits until the account is registered and the main window shows.
    void LogInAndWaitRegistered(const std::string& account, const std::string& password);

    std::unique_ptr<testsupport::TempDir> data_;
    RecordingMessageBoxService boxes_;
    std::unique_ptr<AppCore> core_;
    std::unique_ptr<MainFrameDlg> main_;
};

// Runs `act` on the first visible top-level window of type T as soon as it shows (for the modal
// dialogs, whose run blocks the caller).
template <class T>
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(T&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<T*>(w);
                if (dialog && dialog->isVisible() && !seen_) {
                    seen_ = true;
                    act_(*dialog);
                }
            }
        });
        timer_.start(20);
    }
    bool seen() const { return seen_; }

private:
    std::function<void(T&)> act_;
    bool seen_ = false;
    QTimer timer_;
};
