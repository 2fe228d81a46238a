#include "app/test/UsbInterfaces.h"

#include "testing/ScratchSettings.h"

#include <QApplication>

#include <gtest/gtest.h>

// The hold's tests run under umockdev, so that interfaces can be plugged and pulled.
int main(int argc, char** argv) {
    runUnderUmockdev(argv, LUMDECK_IOCTL_PASSTHROUGH);
    const ScratchSettings settings;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
