// Where the windows open and what is kept of the user's moves, under a real window
// manager on an X server of the test's own (started by under-window-manager.sh), with
// the pointer driven through the X server as a person's hand would.
#include "app/WindowMemory.h"
#include "app/WindowPlacement.h"
#include "desk/DeskSession.h"
#include "desk/LightPad.h"
#include "desk/StreamLamp.h"

#include "app/test/ShellRig.h"

#include "testing/Wait.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

// The same place but for the rounding of a scale such as 125 % (a point is then not a
// whole number of device pixels).
bool near(QPoint a, QPoint b) {
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
}

bool near(const QList<QPoint>& a, const QList<QPoint>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QPoint p, QPoint q) { return near(p, q); });
}

QString text(const QList<QPoint>& places) {
    QStringList parts;
    for (const QPoint place : places)
        parts << QStringLiteral("%1,%2").arg(place.x()).arg(place.y());
    return parts.join(QLatin1Char(' '));
}

bool settled(QWidget* window) {
    const WindowMemory* memory = window->findChild<WindowMemory*>();
    return memory && memory->resting();
}

// The pointer as a hand moves it, in the screen's device pixels.
void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(LUMDECK_XDOTOOL), arguments);
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

QString devicePixels(QPoint point) {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QStringLiteral("%1 %2").arg(qRound(point.x() * ratio)).arg(qRound(point.y() * ratio));
}

// Takes the window by the middle of its title bar and drops it with its frame at `to`.
void dragByTitle(QWidget* window, QPoint to) {
    ASSERT_TRUE(waitUntil([&] { return settled(window); }));
    const QRect frame = window->frameGeometry();
    const QPoint grip(frame.width() / 2, (window->geometry().top() - frame.top()) / 2);
    const QStringList target = devicePixels(to + grip).split(QLatin1Char(' '));
    const auto follows = [&] { return (window->pos() - to).manhattanLength() <= 2; };
    // A hand moves in steps; some window managers say where the window went only once
    // the button is up. A hand that was too quick for the window manager tries again.
    for (int attempt = 0; attempt < 3 && !follows(); ++attempt) {
        const QStringList from = devicePixels(window->pos() + grip).split(QLatin1Char(' '));
        xdotool({QStringLiteral("mousemove"), from[0], from[1], QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), from[0], QString::number(from[1].toInt() + 8)});
        for (int step = 3; step >= 0; --step)
            xdotool({QStringLiteral("mousemove"), QString::number(target[0].toInt() + step),
                     QString::number(target[1].toInt() + step)});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        waitUntil(follows);
    }
    ASSERT_TRUE(follows()) << window->pos().x() << "," << window->pos().y();
    ASSERT_TRUE(waitUntil([&] { return settled(window); }));
}

class UnderAWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        rig.installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
        rig.attachLamp();
        rig.streamPorts = {0, 0};
        rig.launch();
        // At once, as a start that resumes its connection does: before the window
        // manager has framed the panel.
        ASSERT_TRUE(rig.connect());
        panel = rig.shell().window();
        desk = rig.shell().desk()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(desk));
        stream = openConnectStream(desk);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stream));
        for (QWidget* window : {panel, desk, stream})
            ASSERT_TRUE(waitUntil([&] { return settled(window); }));
    }

    QList<QPoint> places() const { return {panel->pos(), desk->pos(), stream->pos()}; }

    ShellRig rig;
    QWidget* panel = nullptr;
    QWidget* desk = nullptr;
    QWidget* stream = nullptr;
};

TEST_F(UnderAWindowManager, NoPadCoveredAndTheStatusAndTheLampInView) {
    saveWholeScreenScreenshot(QStringLiteral("windows"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect status = onScreen(rig.control<QLabel>("status"));
    const QRect lamp = onScreen(desk->findChild<StreamLamp*>());
    EXPECT_TRUE(screen.contains(status));
    EXPECT_TRUE(screen.contains(desk->frameGeometry()));
    EXPECT_TRUE(screen.contains(stream->frameGeometry()));
    EXPECT_FALSE(desk->frameGeometry().intersects(status)) << "the desk over the status lines";
    EXPECT_FALSE(stream->frameGeometry().intersects(status)) << "Connect Stream over the status lines";
    EXPECT_FALSE(stream->frameGeometry().intersects(lamp)) << "Connect Stream over the lamp";
    for (const LightPad* pad : desk->findChildren<LightPad*>())
        EXPECT_FALSE(stream->frameGeometry().intersects(onScreen(pad))) << pad->accessibleName().toStdString();

    // The „Stream-Verlauf“ by the same rules; wider than Connect Stream, it finds no
    // place that hides nothing at every size, but never hides a pad.
    QTest::mouseClick(stream->findChild<QPushButton*>(QStringLiteral("history")), Qt::LeftButton);
    QWidget* history = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Stream-Verlauf"))
                history = top;
        return history != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    ASSERT_TRUE(waitUntil([&] { return settled(history); }));
    saveWholeScreenScreenshot(QStringLiteral("windows-with-stream-history"));
    EXPECT_TRUE(screen.contains(history->frameGeometry()));
    for (const LightPad* pad : desk->findChildren<LightPad*>())
        EXPECT_FALSE(history->frameGeometry().intersects(onScreen(pad))) << pad->accessibleName().toStdString();
    history->close();

    // The desk stands where the placing puts it with the panel's frame as the window
    // manager drew it, though it was placed before the panel was framed.
    const WindowFrames frames =
        framesAround(panel->frameGeometry().size(), frameBorder(*panel), static_cast<PanelWindow*>(panel)->statusLines(),
                     *desk, stream->size());
    const WindowPlaces planned = placeWindows(QGuiApplication::primaryScreen()->availableGeometry(), frames);
    EXPECT_TRUE(near(desk->pos(), planned.desk)) << desk->pos().x() << "," << desk->pos().y();
    EXPECT_TRUE(near(panel->pos(), planned.panel)) << panel->pos().x() << "," << panel->pos().y();
    EXPECT_EQ(desk->frameGeometry().size(), frames.desk);
}

// A monitor goes and comes back (the signals as Qt gives them): the window manager's
// rescue is not kept, and the windows are placed again.
TEST_F(UnderAWindowManager, AScreenThatGoesAndComesBackLeavesNothingKept) {
    const QList<QPoint> before = places();
    QScreen* screen = QGuiApplication::primaryScreen();
    Q_EMIT qGuiApp->screenRemoved(screen);
    // All three piled at one edge, as a window manager rescues windows from a lost monitor.
    for (QWidget* window : {panel, desk, stream})
        xdotool({QStringLiteral("windowmove"), QString::number(window->winId()), QStringLiteral("0"),
                 QStringLiteral("0")});
    // The monitor comes back once the program has seen every window of the pile: a
    // window it still believes in its place is not moved there again.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QPoint> now = places();
        return now[0] != before[0] && now[1] != before[1] && now[2] != before[2];
    })) << text(places()).toStdString();
    Q_EMIT qGuiApp->screenAdded(screen);
    EXPECT_TRUE(waitUntil([&] { return near(places(), before); }))
        << text(places()).toStdString() << " in place of " << text(before).toStdString();
    for (QWidget* window : {panel, desk, stream})
        ASSERT_TRUE(waitUntil([&] { return settled(window); }));
    saveWholeScreenScreenshot(QStringLiteral("windows-after-a-screen-came-back"));
    EXPECT_FALSE(settings().childGroups().contains(QStringLiteral("Fenster")))
        << settings().allKeys().join(QLatin1Char(' ')).toStdString();
}

// One run of the program for the test below: drags the windows when asked to, and
// says where they stand as it ends.
TEST_F(UnderAWindowManager, DISABLED_OneRun) {
    if (qEnvironmentVariableIsSet("LUMDECK_DRAG")) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Front to back, each window brought to the front before the hand takes it.
        const QSize streamFrame = stream->frameGeometry().size();
        dragByTitle(stream, QPoint(screen.center().x() - streamFrame.width() / 2,
                                   screen.bottom() + 1 - streamFrame.height() - 16));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(desk->winId())});
        dragByTitle(desk, screen.bottomRight() - QPoint(desk->frameGeometry().width() + 16,
                                                        desk->frameGeometry().height() + 16) + QPoint(1, 1));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(panel->winId())});
        dragByTitle(panel, screen.topLeft() + QPoint(16, 16));
    }
    saveWholeScreenScreenshot(QStringLiteral("windows-run-") + qEnvironmentVariable("LUMDECK_RUN"));
    for (const QString& key : settings().allKeys())
        if (key.startsWith(QStringLiteral("Fenster")))
            std::printf("KEPT %s %s\n", qPrintable(key), qPrintable(text({settings().value(key).toPoint()})));
    std::printf("PLACES %s\n", qPrintable(text(places())));
}

QString placesOfRun(int run, const QString& settingsFolder, bool drag) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMDECK_SETTINGS_FOLDER"), settingsFolder);
    environment.insert(QStringLiteral("LUMDECK_RUN"), QString::number(run));
    if (drag)
        environment.insert(QStringLiteral("LUMDECK_DRAG"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=UnderAWindowManager.DISABLED_OneRun"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    std::printf("%s", qPrintable(output));
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << program.readAllStandardError().toStdString();
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("PLACES ")))
            return line.mid(7);
    return {};
}

// The user's moves come back to the pixel in each of three more runs of the program.
TEST(UnderAWindowManagerRestarted, TheUsersMovesComeBackToThePixel) {
    if (qEnvironmentVariableIsSet("LUMDECK_RUN"))
        GTEST_SKIP() << "a run of its own";
    const QTemporaryDir folder;
    const QString moved = placesOfRun(0, folder.path(), true);
    ASSERT_FALSE(moved.isEmpty());
    for (int run = 1; run <= 3; ++run)
        EXPECT_EQ(placesOfRun(run, folder.path(), false), moved) << "run " << run;
}

}  // namespace
