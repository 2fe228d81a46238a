#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

void saveScreenshot(QWidget* widget, const QString& name) {
    const QDir folder(qEnvironmentVariable("LUMDECK_SCREENSHOT_DIR", QStringLiteral("screenshots")));
    folder.mkpath(QStringLiteral("."));
    // Layouts settle in the event loop; the picture shows what the user would see.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(folder.filePath(name + QStringLiteral(".png"))));
}
