// The main() of the window tests: one QApplication (offscreen unless told otherwise) with the
// skin loaded, for every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/SharedResources.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    GetSharedResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
