// Shared parts of the program's end-to-end tests.
#include "tests/e2e/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Log.h"
#include "ui/SharedResources.h"
#include "web/WebServerInterface.h"
#include "webpages/RecordingBrowserView.h"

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
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

void UseEnvironment(const LoginEnvironment& env) {
    ::setenv("QUILLO_WEB_PRIMARY", env.webPrimary().c_str(), 1);
    ::setenv("QUILLO_WEB_BACKUP", env.webBackup().c_str(), 1);
    ::setenv("QUILLO_LOCAL_IP", "127.0.0.1", 1);
    ::setenv("QUILLO_STUN_PORT", std::to_string(env.stunPort()).c_str(), 1);
}

void PrepareProgramTests(int& argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
}

int RunProgramTests(int& argc, char** argv, const std::string& talkLog) {
    // The program's talk log (SIP trace included) beside the test, for a failure's story.
    OpenTalkLog(std::string(QUILLO_BINARY_DIR "/") + talkLog);
    QApplication app(argc, argv);
    GetSharedResources();
    // The program's web pages (the community page shows itself two minutes after a login) use the
    // recording browser; a test of the real one puts it back.
    static RecordingBrowsers browsers;
    SetBrowserFactory(RecordingBrowserFactory(browsers));
    const int result = RUN_ALL_TESTS();
    WebServerInterface::GetInstance().Shutdown();
    return result;
}
