/*
 * Checks where the panel, the desk and the Connect Stream window open, so that none hides what
 * must stay visible. The sizes are measured once per suite on the real panel and desk and kept in
 * a shared static; the tests then do arithmetic on rectangles, with no window on a real screen of
 * that size. Frames include the title bar and borders, so parts of a window are moved by its
 * frame's corner, and those of the desk by its content offset too, before they are compared.
 */
#include "app/PanelWindow.h"
#include "app/WindowPlacement.h"
#include "desk/DeskKey.h"
#include "desk/DeskSession.h"
#include "desk/LightPad.h"
#include "desk/StreamLamp.h"
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A title bar as a desktop draws it.
const QMargins kBorder(1, 30, 1, 1);

// The frames of the real panel in desk mode and of the real desk.
class Frames : public ::testing::Test {
protected:
    // Runs before the first test of each suite built on this fixture, so the plain and the
    // parameterized suite each measure afresh into the same static.
    static void SetUpTestSuite() {
        PanelWindow panel(true, {}, QString());
        panel.showState({true, false, QStringLiteral("Verbunden · Szene aktiv · DMX links 96 / rechts 160"),
                         QString()});
        // Comes after showState(), because the size has to fit the status text just set.
        panel.adjustSize();
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        Controller controller(dmxProOutput);
        DeskSession desk({0, 0});
        ASSERT_TRUE(desk.start(QStringLiteral(LUMDECK_DESK_IMAGES), controller, [] {}));
        // The panel's size goes in with its border already added, while the desk and the 420 × 540
        // Connect Stream window go in bare and get theirs inside the call.
        frames = framesAround(panel.size().grownBy(kBorder), kBorder, panel.statusLines(), *desk.window(),
                              QSize(420, 540));
        // Everything needed has been measured by now; the tests use frames alone, after both
        // windows are gone.
        desk.stop();
    }
    static inline WindowFrames frames;

    // Desk parts are measured from the content's corner, not the frame's. With the desk at (500,
    // 100) and a content offset of (1, 30), a part at (0, 0) lies at (501, 130) on the screen.
    static QRect inDesk(QPoint desk, const QRect& part) { return part.translated(desk + frames.deskContent); }
};

// Side by side with the tops in line, side by side with the panel lower (Connect Stream
// above its status lines), or the desk above the status lines.
enum class Pair { inLine, panelLower, stacked };

struct Screen {
    const char* name;
    QRect area;  // the screen less the desktop's bars
    Pair pair;
};

// GoogleTest finds this by its name and the argument's namespace, and prints the screen's name in
// failures instead of raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

// Frames already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WindowPlacementOn : public Frames, public ::testing::WithParamInterface<Screen> {};

TEST_P(WindowPlacementOn, HidesNoPadNoStatusLineAndNotTheReceptionLamp) {
    const Screen& screen = GetParam();
    const WindowPlaces places = placeWindows(screen.area, frames);
    const QRect panel(places.panel, frames.panel);
    const QRect desk(places.desk, frames.desk);
    const QRect stream(places.stream, frames.stream);
    // Unlike the desk's parts, the status rectangle already counts from the frame's corner, so the
    // panel's position is all that is added.
    const QRect status = frames.panelStatus.translated(places.panel);
    // The panel as a whole is left out: its lower part may run off the area as long as its status
    // lines and, by the next check, its top stay on it.
    for (const QRect& seen : {desk, stream, status})
        EXPECT_TRUE(screen.area.contains(seen)) << seen.x() << "," << seen.y() << " " << seen.width() << "×"
                                                << seen.height();
    EXPECT_GE(panel.top(), screen.area.top()) << "the panel's title bar on the area";
    EXPECT_FALSE(desk.intersects(status)) << "the desk over the status lines";
    EXPECT_FALSE(stream.intersects(status)) << "Connect Stream over the status lines";
    EXPECT_FALSE(stream.intersects(inDesk(places.desk, frames.deskParts.pads))) << "Connect Stream over the pads";
    EXPECT_FALSE(stream.intersects(inDesk(places.desk, frames.deskParts.reception)))
        << "Connect Stream over the lamp";
    // Stacked windows overlap on purpose, so for them the checks above are all that applies.
    if (screen.pair != Pair::stacked) {
        EXPECT_FALSE(panel.intersects(desk));
        // Compares two truths: inLine demands equal tops, panelLower demands different ones.
        EXPECT_EQ(panel.top() == desk.top(), screen.pair == Pair::inLine);
    }
}

// Areas are in scaled points: 1920 × 1080 at 125 % is 1536 × 864, less a bar of 26 leaves 838. At
// that same width a height of 824 gives panelLower, so 14 points decide. Tests are named by index,
// since test names allow no spaces or percent signs.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacementOn,
    ::testing::Values(Screen{"1280x720", QRect(0, 32, 1280, 688), Pair::stacked},
                      Screen{"1280x720 at 150 %", QRect(0, 0, 1280, 720 - 28), Pair::stacked},
                      Screen{"1366x768", QRect(0, 32, 1366, 736), Pair::stacked},
                      Screen{"1366x768 with a taskbar", QRect(0, 0, 1366, 768 - 48), Pair::stacked},
                      Screen{"1366x768 with a top bar and a taskbar", QRect(0, 27, 1366, 768 - 27 - 40), Pair::stacked},
                      Screen{"1536x864", QRect(0, 0, 1536, 864 - 40), Pair::panelLower},
                      Screen{"1600x900", QRect(0, 32, 1600, 868), Pair::inLine},
                      Screen{"1600x1000", QRect(0, 0, 1600, 1000 - 40), Pair::inLine},
                      Screen{"1920x1080 at 125 %", QRect(0, 26, 1536, 838), Pair::inLine},
                      Screen{"1920x1080", QRect(0, 32, 1920, 1048), Pair::inLine},
                      Screen{"2560x1440", QRect(0, 32, 2560, 1408), Pair::inLine},
                      // A second screen right of the first: its area does not begin at 0.
                      Screen{"1920x1080 right of another", QRect(1920, 0, 1920, 1080), Pair::inLine}),
    [](const ::testing::TestParamInfo<Screen>& info) { return "screen" + std::to_string(info.index); });

TEST_F(Frames, ConnectStreamFollowsADeskTheUserMoved) {
    const QRect area(0, 0, 1920, 1080);
    // A null rectangle intersects nothing, so the panel sets no limit here.
    const QRect noStatus;
    // To the right of the desk with a gap of 12, tops in line.
    EXPECT_EQ(placeStream(area, QRect(QPoint(100, 200), frames.desk), frames, noStatus),
              QPoint(100 + frames.desk.width() + 12, 200));
    // The stream frame is 420 + 1 + 1 = 422 wide, so on the left it starts at 1000 − 12 − 422 =
    // 566.
    EXPECT_EQ(placeStream(area, QRect(QPoint(1000, 200), frames.desk), frames, noStatus),
              QPoint(1000 - 12 - frames.stream.width(), 200));
    // Low on the screen: it stays inside the area.
    EXPECT_EQ(placeStream(area, QRect(QPoint(100, 800), frames.desk), frames, noStatus).y(),
              1080 - frames.stream.height());
    // No room beside the desk: over its right-hand plate, below the lamp, off the pads.
    const QPoint desk(500, 100);
    // Only what the window must leave uncovered is checked, not its exact corner.
    const QRect stream(placeStream(QRect(0, 0, 1600, 900), QRect(desk, frames.desk), frames, noStatus),
                       frames.stream);
    EXPECT_FALSE(stream.intersects(inDesk(desk, frames.deskParts.pads)));
    EXPECT_FALSE(stream.intersects(inDesk(desk, frames.deskParts.reception)));
}

TEST(WindowPlacement, TheOtherWindowsGetThePanelsFrameAndTheDeskItsParts) {
    Controller controller(dmxProOutput);
    DeskSession session({0, 0});
    ASSERT_TRUE(session.start(QStringLiteral(LUMDECK_DESK_IMAGES), controller, [] {}));
    const QWidget& desk = *session.window();
    const QRect status(24, 337, 536, 60);
    // Made-up panel figures are enough here, as only the adding of borders and the desk's parts
    // are tested. The stream frame becomes 422 × 571, and the status lines move from (24, 337) to
    // (25, 367).
    const WindowFrames frames = framesAround(QSize(562, 495), kBorder, status, desk, QSize(420, 540));
    EXPECT_EQ(frames.desk, desk.size().grownBy(kBorder));
    EXPECT_EQ(frames.stream, QSize(420, 540).grownBy(kBorder));
    EXPECT_EQ(frames.deskContent, QPoint(1, 30));
    EXPECT_EQ(frames.panelStatus, status.translated(1, 30));

    // Starts null, which a union ignores, so the origin is not drawn into the pads' bounds.
    QRect pads;
    for (const LightPad* pad : desk.findChildren<LightPad*>())
        pads |= pad->geometry();
    EXPECT_EQ(frames.deskParts.pads, pads);
    const QRect lamp = desk.findChild<StreamLamp*>()->geometry();
    // Contained, not equal: the reception part takes in the Connect Stream key as well as the
    // lamp, so keeping clear of it protects both.
    EXPECT_TRUE(frames.deskParts.reception.contains(lamp));
    for (const DeskKey* key : desk.findChildren<DeskKey*>())
        if (key->text() == QStringLiteral("Connect Stream")) {
            EXPECT_TRUE(frames.deskParts.reception.contains(key->geometry()));
        }
    EXPECT_FALSE(frames.deskParts.controls.intersects(pads));
    // Comes last, because desk refers to the session's own window.
    session.stop();
}

}  // namespace
