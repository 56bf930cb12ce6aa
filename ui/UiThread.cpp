/*
 * In debug builds, aborts with a message on stderr when called off the application object's
 * thread; release builds, and calls made before an application object exists, pass.
 */
#include "ui/UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

void CheckUiThread(const char* where) {
#ifndef NDEBUG
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->thread() != QThread::currentThread()) {
        std::fprintf(stderr, "%s runs on a thread that is not the UI thread\n", where);
        std::abort();
    }
#else
    (void)where;
#endif
}
