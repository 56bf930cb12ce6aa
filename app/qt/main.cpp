// The quillo program.
#include <malloc.h>

#include "app/CommandLine.h"
#include "app/qt/QuilloApp.h"
#include "mainwnd/MainFrameEntry.h"
#include "ui/CaretBlinkTimeout.h"

int main(int argc, char** argv) {
    // A dozen threads (web, IM, SIP, media, login, GStreamer's) each got a heap of their own,
    // whose freed pages stayed resident in it; two heaps shared by all keep the process smaller,
    // and the busiest of them, a call's streaming threads, allocate only a few buffers a packet.
    mallopt(M_ARENA_MAX, 2);
    SetProcessCommandLine(argc, argv);
    QuilloApp app(argc, argv);
    const CaretBlinkTimeout caretBlink;
    return app.Run(&RunMainFrame);
}
