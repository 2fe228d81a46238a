#include "app/WindowMemory.h"

#include "testing/Wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

// One run of the program's window: a fresh widget with its memory, as the next start
// would make it.
struct WindowRun {
    explicit WindowRun(const QString& name, bool compositorPlaces = false)
        : memory(&window, name, compositorPlaces) {
        window.resize(300, 200);
    }
    QWidget window;
    WindowMemory memory;
};

// Moves the shown window as the user's drag ends: the window system reports its new place.
void dragTo(QWidget& window, QPoint position) {
    window.move(position);
    ASSERT_TRUE(waitUntil([&] { return window.pos() == position; }));
}

TEST(WindowMemory, KeepsWhereTheUserPutTheWindowForTheNextRun) {
    {
        WindowRun first(QStringLiteral("Gezogen"));
        first.memory.place(QPoint(100, 80));
        first.window.show();
        EXPECT_EQ(first.window.pos(), QPoint(100, 80));
        dragTo(first.window, QPoint(220, 150));
    }
    WindowRun next(QStringLiteral("Gezogen"));
    next.memory.place(QPoint(100, 80));
    next.window.show();
    EXPECT_EQ(next.window.pos(), QPoint(220, 150));
}

TEST(WindowMemory, AWindowOnlyTheProgramPlacedFollowsTheProgramsPlacement) {
    {
        WindowRun first(QStringLiteral("Platziert"));
        first.memory.place(QPoint(100, 80));
        first.window.show();
        QCoreApplication::processEvents();
        // Placed again while it shows (the desk opened beside it): still the program's.
        first.memory.place(QPoint(40, 30));
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(settings().contains(QStringLiteral("Fenster/Platziert")));
    WindowRun next(QStringLiteral("Platziert"));
    next.memory.place(QPoint(60, 50));
    EXPECT_EQ(next.window.pos(), QPoint(60, 50));
}

TEST(WindowMemory, APlaceOnAScreenThatIsGoneOrAnUnreadableOneIsForgotten) {
    const struct {
        const char* why;
        QVariant stored;
    } cases[] = {
        {"on a second screen that is no longer there", QPoint(5000, 100)},
        {"above every screen", QPoint(100, -400)},
        {"not a position", QStringLiteral("abc")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        settings().setValue(QStringLiteral("Fenster/Fort"), test.stored);
        WindowRun run(QStringLiteral("Fort"));
        EXPECT_FALSE(run.memory.remembered({QGuiApplication::primaryScreen()->availableGeometry()}));
        run.memory.place(QPoint(70, 60));
        EXPECT_EQ(run.window.pos(), QPoint(70, 60));
    }
}

TEST(WindowMemory, AFrameShowsWhileHalfItsTitleBarIsOnAScreen) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct {
        const char* where;
        QRect frame;
        bool shows;
    } cases[] = {
        {"inside the first screen", QRect(100, 100, 560, 500), true},
        {"hanging over the bottom edge", QRect(100, 900, 560, 500), true},
        {"more than half left of the screens", QRect(-300, 100, 560, 500), false},
        {"less than half left of the screens", QRect(-200, 100, 560, 500), true},
        {"title bar above the screens", QRect(100, -40, 560, 500), false},
        {"on the second screen", QRect(2000, 100, 560, 500), true},
        {"below the second screen, beside the first", QRect(2000, 1050, 560, 500), false},
        {"right of every screen", QRect(3300, 100, 560, 500), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.where);
        EXPECT_EQ(WindowMemory::shows(test.frame, screens), test.shows);
    }
}

// Under Wayland the compositor places windows: nothing is moved, kept or warned about.
TEST(WindowMemory, LeavesThePlacingToTheCompositor) {
    settings().setValue(QStringLiteral("Fenster/Wayland"), QPoint(200, 100));
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    {
        WindowRun run(QStringLiteral("Wayland"), true);
        const QPoint before = run.window.pos();
        run.memory.place(QPoint(50, 40));
        run.window.show();
        EXPECT_EQ(run.window.pos(), before);
        EXPECT_FALSE(run.memory.remembered({QRect(0, 0, 1920, 1080)}));
        dragTo(run.window, QPoint(300, 250));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(settings().value(QStringLiteral("Fenster/Wayland")).toPoint(), QPoint(200, 100));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
