// The floor of the community page's memory: the program's own browser, its page host set up as the
// program sets it up (one renderer, GPU work in process, no disk cache), showing an empty page in a
// plain window and nothing else. membench.py measures its process tree beside the program's.
//
// Usage: bench_empty_page URL   (the page host is looked up in QUILLO_TEST_PROGRAM_FOLDER, the
// program's folder)
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "webpages/BrowserFactory.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_empty_page URL\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle("empty page");
    window.resize(398, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, BrowserPolicy{});
    if (!view) {
        std::fprintf(stderr, "bench_empty_page: no browser: %s\n", BrowserUnavailableReason().c_str());
        return 1;
    }
    layout->addWidget(view->Widget());
    if (!view->Navigate(argv[1])) {
        std::fprintf(stderr, "bench_empty_page: not an http(s) address: %s\n", argv[1]);
        return 2;
    }
    window.show();
    return app.exec();
}
