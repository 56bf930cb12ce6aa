// Puts text on the X clipboard as a word processor or a web browser does, rich and plain at once
// (text/html beside text/plain), and serves it until it is ended. The journeys paste from it.
//   journey_clipboard_owner --text TEXT [--html HTML]
// Prints "ready" once the clipboard is owned.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto* data = new QMimeData;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--text") {
            data->setText(args[i + 1]);
        } else if (args[i] == "--html") {
            data->setHtml(args[i + 1]);
        } else {
            std::fprintf(stderr, "usage: journey_clipboard_owner --text TEXT [--html HTML]\n");
            return 2;
        }
    }
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &app, [] {
        if (!QApplication::clipboard()->ownsClipboard()) {
            QApplication::quit();  // another program took the clipboard: nothing left to serve
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
