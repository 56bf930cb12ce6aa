// The registered main-window runner.
#include "app/MainWindowSeam.h"

#include <atomic>

namespace {
// Null until a runner registers; atomic so registration and lookup may come from different
// threads.
std::atomic<MainWindowRunner> g_runner{nullptr};
}

bool RegisterMainWindowRunner(MainWindowRunner runner) {
    g_runner.store(runner);
    return true;
}

MainWindowRunner GetMainWindowRunner() {
    return g_runner.load();
}
