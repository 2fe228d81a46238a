#include "testing/ScratchSettings.h"

#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for the whole test executable, on the offscreen platform unless
// the caller chose another (the screenshot runs use Xvfb), with settings of its own.
int main(int argc, char** argv) {
    const ScratchSettings settings;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
