/*
 * Checks that a window's position is kept only when a user's drag put it there, and that a later
 * start takes it up only where it fits the screens. A run gives the memory a default through
 * place(), lets the window settle, moves it and then looks at the window or the stored value,
 * while a plain flag stands in for the mouse button. The store outlives each run and is shared by
 * the tests, so they clear the group, overwrite the value or use a name of their own. The rules
 * about frames and platforms are checked without a window.
 */
#include "app/WindowMemory.h"

#include "testing/Wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// QSettings cannot be copied, so this relies on C++17 building the returned object in place.
// Objects on the same store within one process see each other's changes at once, so a temporary
// per call is enough.
QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

// The key of a window's place with the test's one screen of 1920 × 1080 points.
QString key(const char* name) {
    // The full geometry goes into the key, not the available one. For "Gezogen" it gives
    // Fenster/1920x1080+0+0/Gezogen; the +0+0 is fixed text, so the screen has to start at the
    // origin.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QStringLiteral("Fenster/%1x%2+0+0/%3").arg(screen.width()).arg(screen.height()).arg(QLatin1String(name));
}

// One run of the program's window: a fresh widget with its memory, as the next start
// would make it, and a pointer whose button the test holds.
struct WindowRun {
    // The lambda reads held anew at each call, so a test changes the button's state just by
    // setting the flag.
    explicit WindowRun(const QString& name, bool compositorPlaces = false)
        : memory(&window, name, compositorPlaces, [this] { return held; }) {
        // The expected positions further down are worked out from this size, such as 768 − 200 =
        // 568 for a window pulled up to the bottom edge.
        window.resize(300, 200);
    }
    // Shown, and past the moment in which the window system places a window.
    void showSettled() {
        window.show();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return memory.resting(); }));
    }
    // The user's drag: moves with the button held, then the button let go.
    void drag(std::initializer_list<QPoint> path) {
        // Set before the first move, so that the whole path counts as made with the button down.
        held = true;
        for (const QPoint position : path) {
            window.move(position);
            ASSERT_TRUE(waitUntil([&] { return window.pos() == position; }));
        }
        held = false;
        // Letting go sends the memory no event; the wait gives it time to notice that the button
        // is up and end the drag.
        ASSERT_TRUE(waitUntil([&] { return !memory.moving(); }));
    }
    // The order matters: memory holds a pointer to window and a callback that reads held, so it is
    // built last and destroyed first.
    bool held = false;
    QWidget window;
    WindowMemory memory;
};

TEST(WindowMemory, KeepsWhereTheUserPutTheWindowOnceTheDragEnds) {
    settings().remove(QStringLiteral("Fenster"));
    {
        // The block ends this run's window and memory before the next ones start, as leaving the
        // program would.
        WindowRun first(QStringLiteral("Gezogen"));
        first.memory.place(QPoint(100, 80));
        first.showSettled();
        EXPECT_EQ(first.window.pos(), QPoint(100, 80));
        // Spelled out instead of calling drag(), which lets go of the button before it returns;
        // the check for nothing written needs it still held.
        first.held = true;
        for (const QPoint step : {QPoint(140, 100), QPoint(180, 130), QPoint(220, 150)}) {
            first.window.move(step);
            ASSERT_TRUE(waitUntil([&] { return first.window.pos() == step; }));
        }
        EXPECT_FALSE(settings().contains(key("Gezogen"))) << "nothing written while the drag goes on";
        first.held = false;
        ASSERT_TRUE(waitUntil([&] { return settings().contains(key("Gezogen")); }));
    }
    // Each run passes the old default of (100, 80) and must still open at (220, 150). Repeating it
    // shows that opening at a remembered place does not shift what is stored.
    for (int run = 0; run < 3; ++run) {
        WindowRun next(QStringLiteral("Gezogen"));
        next.memory.place(QPoint(100, 80));
        next.showSettled();
        EXPECT_EQ(next.window.pos(), QPoint(220, 150));
    }
}

// The window system's own moves, the program's, and a drag that ends where nothing of
// it stays: none of them is kept.
TEST(WindowMemory, KeepsNoMoveTheUserDidNotMake) {
    const struct {
        const char* what;
        std::function<void(WindowRun&)> move;
    } cases[] = {
        {"moved by the window system, no button held",
         [](WindowRun& run) {
             run.window.move(400, 300);
             ASSERT_TRUE(waitUntil([&] { return run.window.pos() == QPoint(400, 300); }));
         }},
        {"moved right after it showed, with a button held",
         [](WindowRun& run) {
             // Hiding and showing again starts a new settling phase, in which even a move with the
             // button held must not count as a drag.
             run.window.hide();
             run.held = true;
             run.window.show();
             run.window.move(400, 300);
             ASSERT_TRUE(waitUntil([&] { return run.window.pos() == QPoint(400, 300); }));
             run.held = false;
             ASSERT_TRUE(waitUntil([&] { return run.memory.resting(); }));
         }},
        {"moved right after a screen went, with a button held",
         [](WindowRun& run) {
             run.held = true;
             // Only the signal is sent; the screen itself stays, so the settings key remains the
             // same.
             Q_EMIT qGuiApp->screenRemoved(QGuiApplication::primaryScreen());
             run.window.move(400, 300);
             ASSERT_TRUE(waitUntil([&] { return run.window.pos() == QPoint(400, 300); }));
             run.held = false;
             ASSERT_TRUE(waitUntil([&] { return run.memory.resting(); }));
         }},
        {"placed by the program", [](WindowRun& run) { run.memory.place(QPoint(400, 300)); }},
        {"dragged by one point, as rounding does", [](WindowRun& run) { run.drag({QPoint(101, 79)}); }},
        {"dragged partly off the screen", [](WindowRun& run) { run.drag({QPoint(1800, 300)}); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Cleared for each case, since a value left by an earlier one would both change where
        // place() puts the window and fail the last check.
        settings().remove(QStringLiteral("Fenster"));
        WindowRun run(QStringLiteral("Fremd"));
        // The cases count from here: (101, 79) is one point off each way, and at x = 1800 the 300
        // points of width reach 2100, 180 past the edge.
        run.memory.place(QPoint(100, 80));
        run.showSettled();
        test.move(run);
        // Absence means something only once the memory rests; before that, a write might still be
        // to come.
        ASSERT_TRUE(waitUntil([&] { return run.memory.resting(); }));
        EXPECT_FALSE(settings().contains(key("Fremd")));
    }
}

// The first three cases are found under the right key but are unusable. The last, (200, 100),
// would fit the screen, so only its key, naming two screens, rules it out.
TEST(WindowMemory, APlaceForOtherScreensOrAnUnreadableOneIsForgotten) {
    const struct {
        const char* why;
        QString key;
        QVariant stored;
    } cases[] = {
        {"on a second screen that is no longer there", key("Fort"), QPoint(5000, 100)},
        {"above every screen", key("Fort"), QPoint(100, -400)},
        {"not a position", key("Fort"), QStringLiteral("abc")},
        {"kept with other screens", QStringLiteral("Fenster/1920x1080+0+0_1920x1080+1920+0/Fort"), QPoint(200, 100)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        settings().remove(QStringLiteral("Fenster"));
        settings().setValue(test.key, test.stored);
        WindowRun run(QStringLiteral("Fort"));
        EXPECT_FALSE(run.memory.remembered({QGuiApplication::primaryScreen()->availableGeometry()}));
        // With nothing remembered, place() falls back on the position it is given.
        run.memory.place(QPoint(70, 60));
        EXPECT_EQ(run.window.pos(), QPoint(70, 60));
    }
}

// A place kept on a larger screen comes back wholly on the screen it shows on.
TEST(WindowMemory, ARememberedWindowIsPulledOntoItsScreen) {
    // The seam is at x = 1366. At x = 1200 the window has 166 points on the first screen and 134
    // on the second, so it goes to the first, at 1366 − 300 = 1066. On the second, the right edge
    // gives 1366 + 1280 − 300 = 2346.
    const QList<QRect> screens{QRect(0, 0, 1366, 768), QRect(1366, 0, 1280, 1024)};
    const struct {
        const char* where;
        QPoint stored;
        QPoint opens;
    } cases[] = {
        {"inside the first screen", QPoint(100, 100), QPoint(100, 100)},
        {"hanging over the bottom edge", QPoint(100, 700), QPoint(100, 568)},
        {"hanging over the right edge of the second screen", QPoint(2450, 100), QPoint(2346, 100)},
        {"across the seam, mostly on the first", QPoint(1200, 100), QPoint(1066, 100)},
        {"less than half left of the screens", QPoint(-100, 100), QPoint(0, 100)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.where);
        // The key names the real screen while remembered() gets the made-up list, which serves
        // only to check and correct the position.
        settings().setValue(key("Gross"), test.stored);
        WindowRun run(QStringLiteral("Gross"));
        EXPECT_EQ(run.memory.remembered(screens), test.opens);
    }
}

TEST(WindowMemory, AFrameShowsWhileHalfItsTitleBarIsOnAScreen) {
    // Half of the 560 points of width is 280: at x = −300 only 260 remain visible, at −200 there
    // are 360. Below y = 1024 the second screen has ended, so a title bar at (2000, 1050) lies on
    // neither.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct {
        const char* where;
        QRect frame;
        bool shows;
    } cases[] = {
        {"inside the first screen", QRect(100, 100, 560, 500), true},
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

TEST(WindowMemory, TheCompositorPlacesUnderWaylandAndUnderXWayland) {
    // A Wayland platform is enough by itself, even with an empty display name; xcb counts only
    // when a Wayland display is named as well.
    const struct {
        const char* platform;
        const char* waylandDisplay;
        bool compositor;
    } cases[] = {
        {"wayland", "wayland-0", true},
        {"wayland-egl", "", true},
        {"xcb", "wayland-0", true},
        {"xcb", "", false},
        {"offscreen", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.platform) + " " + test.waylandDisplay);
        EXPECT_EQ(WindowMemory::compositorPlaces(QString::fromLatin1(test.platform),
                                                 QString::fromLatin1(test.waylandDisplay)),
                  test.compositor);
    }
}

// Under Wayland the compositor places windows: nothing is moved, kept or warned about.
TEST(WindowMemory, LeavesThePlacingToTheCompositor) {
    // Stored beforehand so that the test can tell that the value is neither used for placing nor
    // overwritten by the later move to (300, 250).
    settings().setValue(key("Wayland"), QPoint(200, 100));
    // Static, because a message handler is a plain function pointer and its lambda can capture
    // nothing. Cleared in case the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    {
        // The run ends before the old handler returns, so messages from taking down the window are
        // caught too.
        WindowRun run(QStringLiteral("Wayland"), true);
        const QPoint before = run.window.pos();
        run.memory.place(QPoint(50, 40));
        run.window.show();
        EXPECT_EQ(run.window.pos(), before);
        EXPECT_FALSE(run.memory.remembered({QRect(0, 0, 1920, 1080)}));
        run.held = true;
        run.window.move(300, 250);
        ASSERT_TRUE(waitUntil([&] { return run.window.pos() == QPoint(300, 250); }));
        run.held = false;
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(settings().value(key("Wayland")).toPoint(), QPoint(200, 100));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
