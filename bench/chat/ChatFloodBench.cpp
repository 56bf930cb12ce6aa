// Chat flood: N messages of B bytes each (text with faces) arrive one after the other in the open
// chat of a shown chat window while the user types a key between two of them. Prints, over the
// messages, how long the UI thread was busy for each (the arrival, the key, and the events they
// cause: layout and painting), min / median / p99 / max, and the process's resident memory.
//
//   bench_chat_flood [--messages N] [--bytes B] [--faces F]   (defaults 1000, 65536, 500: faces per message)
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "im/chat/CIMChatDLG.h"
#include "im/session/IMMessageBody.h"

namespace {

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

std::size_t maxFaces = 500;

// A body of at most `bytes` bytes: words and long runs without spaces, a face every 40 characters.
std::string FloodBody(std::size_t bytes, int serial) {
    std::string text;
    std::vector<PicItem> faces;
    // Each face costs its JSON entry besides its placeholder: leave room for them.
    while (text.size() + faces.size() * 32 + 64 < bytes) {
        if (text.size() % 40 == 0 && faces.size() < maxFaces) {
            faces.push_back({static_cast<int>(text.size()), std::to_string(1 + serial % 9), 0});
        }
        text += (text.size() / 997) % 2 ? "xxxxxxxxxxxxxxxxxxxx" : "flood text words ";
    }
    std::string body = BuildMessageBody(text, faces);
    while (body.size() > bytes && !text.empty()) {
        text.resize(text.size() - std::min<std::size_t>(text.size(), body.size() - bytes));
        while (!faces.empty() && faces.back().pos >= static_cast<int>(text.size())) {
            faces.pop_back();
        }
        body = BuildMessageBody(text, faces);
    }
    return body;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int messages = 1000;
    std::size_t bytes = kMaxChatBodyBytes;  // the largest body the session reads as a message
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--messages") == 0) {
            messages = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--faces") == 0) {
            maxFaces = static_cast<std::size_t>(std::atol(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--bytes") == 0) {
            bytes = static_cast<std::size_t>(std::atol(argv[i + 1]));
        }
    }
    ChatWindowHooks hooks;
    hooks.ownIdentity = [] { return std::make_pair(std::string("me"), std::string("10000001")); };
    CIMChatDLG chat(hooks);
    chat.Create();
    chat.SetReady(true);
    chat.show();
    IMContact peer;
    peer.id = "10000002";
    peer.nickname = "peer";
    chat.OpenChat(peer);
    chat.Input().setFocus();

    const long startKib = ResidentKib();
    std::vector<double> busyMs, shownMs;
    busyMs.reserve(static_cast<std::size_t>(messages));
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < messages; ++i) {
        IMEvent event;
        event.kind = IMEV_MESSAGE;
        event.body = FloodBody(bytes, i);
        const auto t0 = std::chrono::steady_clock::now();
        chat.AddIncomingMessage(event, peer);
        chat.ShowHistory();
        const auto t1 = std::chrono::steady_clock::now();
        shownMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        QTest::keyClick(&chat.Input(), static_cast<char>('a' + i % 26));
        QApplication::processEvents();
        busyMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double totalS = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("chat flood: %d messages of %zu bytes, the user typing between them\n", messages, bytes);
    std::printf(
        "UI thread busy per message, ms: min %.1f / median %.1f / p99 %.1f / max %.1f; total %.1f s\n",
        Percentile(busyMs, 0), Percentile(busyMs, 0.5), Percentile(busyMs, 0.99), Percentile(busyMs, 1),
        totalS);
    std::printf("of which showing the message, ms: median %.1f / max %.1f\n", Percentile(shownMs, 0.5),
                Percentile(shownMs, 1));
    std::printf("resident memory: %ld KiB before, %ld KiB after; typed characters kept: %lld\n", startKib,
                ResidentKib(), static_cast<long long>(chat.Input().toPlainText().size()));
    return 0;
}
