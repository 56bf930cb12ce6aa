// The quillo program.
#include "app/CommandLine.h"
#include "app/qt/QuilloApp.h"
#include "mainwnd/MainFrameEntry.h"

int main(int argc, char** argv) {
    SetProcessCommandLine(argc, argv);
    QuilloApp app(argc, argv);
    return app.Run(&RunMainFrame);
}
