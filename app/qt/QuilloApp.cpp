// Start-up and shut-down of the quillo program.
#include "app/qt/QuilloApp.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/TextConversion.h"
#include "app/CommandLine.h"
#include "app/Log.h"
#include "app/ProgramFolder.h"
#include "app/qt/QtTranslations.h"

namespace {

// The self-pipe: the signal handler writes to [1], and a notifier on the UI thread reads [0]; both
// stay -1 until QuitOnTerminationSignals creates them.
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, which a signal handler may call; the pipe is non-blocking, so a
// full pipe drops the byte instead of stalling the handler.
void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

constexpr const char* kTag = "QuilloApp::InitInstance()";

}  // namespace

// app_ is the first member, so the QApplication exists before the body runs and is destroyed after
// messageBoxes_, whose destructor still deletes its notice boxes while Qt is alive.
QuilloApp::QuilloApp(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {
    // Before any window: the first box of the start-up already uses Qt's buttons.
    InstallQtTranslations();
    // A test or a headless run answers message boxes from a file instead of a person.
    if (const char* answers = std::getenv("QUILLO_TEST_MSGBOX"); answers && *answers) {
        // With test answers, FollowActiveWindow is never called and the global service points at
        // the recording service.
        testAnswerer_ = std::make_unique<RecordingMessageBoxService>(answers);
        SetMessageBoxService(testAnswerer_.get());
    } else {
        messageBoxes_.FollowActiveWindow();
        SetMessageBoxService(&messageBoxes_);
    }
}

QuilloApp::~QuilloApp() {
    // The global service is cleared before the members it may point to are destroyed.
    SetMessageBoxService(nullptr);
}

int QuilloApp::Run(int (*mainWindow)()) {
    mainWindow_ = mainWindow;
    // InitInstance's result is ignored; the exit code is always ExitInstance's 0.
    InitInstance();
    return ExitInstance();
}

bool QuilloApp::InitInstance() {
    const StartupOutcome outcome = startup_.Run();
    // If execv fails inside StartAgain, this run ends as usual with code 0.
    if (outcome == StartupOutcome::restart) {
        StartAgain();
        return false;
    }
    if (outcome != StartupOutcome::run) {
        return false;
    }
    // The signal and second-start watchers are set up only for a run, and before the main window
    // so that they work while it shows.
    QuitOnTerminationSignals();
    WatchSecondStarts();
    LogInfo(kTag, "Started in " + startup_.DataFolder());
    if (mainWindow_) {
        mainWindow_();
    }
    return false;
}

int QuilloApp::ExitInstance() {
    LogInfo("QuilloApp::ExitInstance()", "Exit.");
    return 0;
}

void QuilloApp::StartAgain() {
    // The restarted program is "quillo" in the program folder, not argv[0]; arguments from index 1
    // on are carried over unchanged.
    const std::string program = ProgramFolderPath("quillo");
    std::vector<std::string> args = {program};
    const std::vector<std::wstring> given = GetProcessCommandLine();
    for (std::size_t i = 1; i < given.size(); ++i) {
        args.push_back(WideToAnsi(given[i]));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive until execv, as they do here.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    LogInfo(kTag, "A file this run uses was replaced: starting " + program + " again.");
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails; errno is still execv's.
    LogError(kTag, "Cannot start " + program + " again: " + std::strerror(errno));
}

void QuilloApp::WatchSecondStarts() {
    const int fd = startup_.SecondStartFd();
    if (fd < 0) {
        return;
    }
    // Parented to the application, so the notifier is deleted with it.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, app_.get(), [this] {
        if (startup_.TakeSecondStarts() > 0) {
            LogInfo(kTag, "A second start asked this instance to show itself.");
            OnSecondStart();
        }
    });
}

void QuilloApp::QuitOnTerminationSignals() {
    // Without the pipe no handler is installed, and SIGINT and SIGTERM keep their default action.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: system calls interrupted by the signal resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, app_.get(), [] {
        char buffer[16];
        // The pipe is drained until the non-blocking read stops, so several signals make one quit
        // and the notifier stops firing.
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        LogInfo(kTag, "Asked to quit.");
        QCoreApplication::quit();
    });
}
