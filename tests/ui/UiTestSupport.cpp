// Screenshot saving and the recording dialog.
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

// Creates the screenshots folder under the build directory on every call, so it need not exist
// beforehand. The name is used as given, with .png appended.
QString ScreenshotPath(const std::string& name) {
    const QString dir = QStringLiteral(QUILLO_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + QString::fromStdString(name) + ".png";
}

QImage SaveScreenshot(QWidget& widget, const std::string& name) {
    // The result of save is not checked, so the grabbed image is returned even when the file could
    // not be written.
    QImage image = widget.grab().toImage();
    image.save(ScreenshotPath(name));
    return image;
}

std::vector<RecordedMessage> RecordingDialog::Of(UINT message) const {
    std::vector<RecordedMessage> out;
    for (const auto& m : messages) {
        if (m.message == message) {
            out.push_back(m);
        }
    }
    return out;
}

LRESULT RecordingDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT code = 0;
    // Only WM_NOTIFY carries a header pointer in lParam. The code is copied out while the message
    // is being handled, because only the number is kept in the record.
    if (message == WM_NOTIFY && lParam != 0) {
        code = reinterpret_cast<const NMHDR*>(lParam)->code;
    }
    messages.push_back({message, wParam, lParam, code});
    // The message is recorded before the base class handles it, so Of sees it whether or not a
    // mapped handler runs.
    return CDialog::WindowProc(message, wParam, lParam);
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        // Runs events for up to 20 ms, then sleeps 2 ms so posts from other threads have time to
        // arrive. The predicate is checked before the first wait, so a condition that already
        // holds returns true at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
