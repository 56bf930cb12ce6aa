// Shared bits of the IM windows' UI tests: waiting on a condition while events run, screenshots.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Runs events until the condition holds; false after 30 s.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline QImage Shot(QWidget& w, const std::string& name) {
    const QString dir = QString(QUILLO_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    QApplication::processEvents();
    QImage image = w.grab().toImage();
    image.save(dir + "/" + QString::fromStdString(name) + ".png");
    return image;
}

}  // namespace testsupport
