// quillo_pagehost: the program's web pages in a process of their own. The program starts it with
// one end of a socket pair (--channel-fd N) when a page window shows and closes that end when none
// shows any more; the engine, its renderer and everything they hold then go with this process.
//
// The engine is set up here as the program wants it: every page in one renderer process, the GPU
// work on a thread instead of a process of its own, no shader cache on disk, and no sandbox only
// when running as root (the engine refuses to start with it there).
#include <unistd.h>

#include <QApplication>
#include <QOpenGLContext>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "webpages/BrowserView.h"
#include "webpages/host/PageHost.h"

namespace {

void LimitBrowserProcesses() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag :
         {"--renderer-process-limit=1", "--in-process-gpu", "--disable-gpu-shader-disk-cache"}) {
        const QByteArray name = QByteArray(flag).split('=').first();
        if (!flags.contains(name)) {
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
        }
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

int ChannelFd(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--channel-fd") == 0) {
            char* end = nullptr;
            const long fd = std::strtol(argv[i + 1], &end, 10);
            return end != argv[i + 1] && *end == '\0' && fd > 2 && fd < 1024 ? static_cast<int>(fd) : -1;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int channel = ChannelFd(argc, argv);
    if (channel < 0) {
        std::fprintf(stderr, "usage: quillo_pagehost --channel-fd N (started by the program)\n");
        return 2;
    }
    if (BrowserSandboxMustBeOff(geteuid()) && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    LimitBrowserProcesses();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QOpenGLContext::globalShareContext() == nullptr && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        // No OpenGL here (the offscreen platform, a display without GLX): the engine composes in
        // software.
        qputenv("QT_QUICK_BACKEND", "software");
    }
    PageHost host;
    if (!host.Start(channel)) {
        return 1;
    }
    return app.exec();
}
