/*
 * Writes PNG pictures of widgets or the screen into one folder and fails the running test, without
 * ending it, when a picture cannot be saved. screenshotFile() makes the folder and also lets
 * pending events run, so the functions that are given widgets call it before they grab.
 */
#include "testing/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString screenshotFile(const QString& name) {
    const QDir folder(qEnvironmentVariable("LUMDECK_SCREENSHOT_DIR", QStringLiteral("screenshots")));
    folder.mkpath(QStringLiteral("."));
    // Layouts settle in the event loop; the picture shows what the user would see.
    QCoreApplication::processEvents();
    return folder.filePath(name + QStringLiteral(".png"));
}

}  // namespace

void saveScreenshot(QWidget* widget, const QString& name) {
    const QString file = screenshotFile(name);
    EXPECT_TRUE(widget->grab().save(file));
}

void saveScreenScreenshot(const QList<QWidget*>& windows, const QString& name) {
    const QString file = screenshotFile(name);
    // Starts null, so the first union gives the first window's frame; frames 100–399 and 420–519
    // across give 100–519, then 88–531 with the margin.
    QRect area;
    for (const QWidget* window : windows)
        area |= window->frameGeometry();
    area.adjust(-12, -12, 12, 12);
    const QPixmap screen =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(screen.save(file));
}

void saveWholeScreenScreenshot(const QString& name) {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        return;
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFile(name)));
}
