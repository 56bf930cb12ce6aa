// What the in-process end-to-end tests of the program share: waiting while the UI thread runs,
// screenshots, the program's environment for the loopback servers, and the test program's frame.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "tests/e2e/LoginEnvironment.h"

// Runs the UI thread's events until `done` or the time is up; false on time-out.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);
// Saves the widget as build/screenshots/<name>.png.
void SaveScreenshot(QWidget& widget, const std::string& name);
// Points the program at the environment's servers (web back end, local address, STUN port).
void UseEnvironment(const LoginEnvironment& env);

// main() of a test program: offscreen unless told otherwise, then GoogleTest's arguments.
void PrepareProgramTests(int& argc, char** argv);
// The rest of main(): the talk log, the application object, the shared UI resources, the tests,
// then the web client's shut-down. Returns the tests' verdict.
int RunProgramTests(int& argc, char** argv, const std::string& talkLog);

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
