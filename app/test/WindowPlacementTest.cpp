#include "app/WindowPlacement.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Frames as a desktop with title bars draws them: the panel's 560 × 445 content under
// its menu bar, the desk's 920 × 532 and Connect Stream's 420 × 540.
const WindowFrames kFrames{QSize(560, 506), QRect(24, 346, 512, 58), QSize(920, 569), QPoint(0, 37),
                           QSize(420, 577)};
// The pads, in desk points.
const QRect kPads(39, 89, 532, 396);
// The right-hand controls, in desk points.
const QRect kControls(607, 79, 292, 433);

enum class Pair { sideBySide, statusBelow, statusBeside };
enum class Stream { right, left, overControls };

struct Screen {
    const char* name;
    QRect area;  // the screen less a top bar of 32 points
    Pair pair;
    Stream stream;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

class WindowPlacementOn : public ::testing::TestWithParam<Screen> {};

QRect inDesk(const QRect& desk, const QRect& part) {
    return part.translated(desk.topLeft() + kFrames.deskContent);
}

TEST_P(WindowPlacementOn, KeepsThePanelsStatusAndThePadsInView) {
    const Screen& screen = GetParam();
    const WindowPlaces places = placeWindows(screen.area, kFrames);
    const QRect panel(places.panel, kFrames.panel);
    const QRect desk(places.desk, kFrames.desk);
    const QRect stream(places.stream, kFrames.stream);
    for (const QRect& window : {panel, desk, stream})
        EXPECT_TRUE(screen.area.contains(window)) << window.x() << "," << window.y();

    const QRect status = kFrames.panelStatus.translated(places.panel);
    const int centre = screen.area.center().x();
    switch (screen.pair) {
    case Pair::sideBySide:
        EXPECT_EQ(desk.left() - panel.right() - 1, 12);
        EXPECT_EQ(panel.top(), desk.top());
        EXPECT_LE(std::abs((panel.left() - screen.area.left()) - (screen.area.right() - desk.right())), 1);
        break;
    case Pair::statusBelow:
        EXPECT_LE(std::abs(desk.center().x() - centre), 1);
        EXPECT_FALSE(status.intersects(desk));
        EXPECT_GE(status.top(), desk.bottom());
        break;
    case Pair::statusBeside:
        // No room for all of the status lines: their beginning shows left of the desk.
        EXPECT_EQ(panel.left(), screen.area.left());
        EXPECT_GE(desk.center().x(), centre);
        EXPECT_GE(desk.left() - status.left(), 200);
        break;
    }

    EXPECT_FALSE(stream.intersects(inDesk(desk, kPads)));
    switch (screen.stream) {
    case Stream::right:
        EXPECT_EQ(stream.left(), desk.right() + 1 + 12);
        EXPECT_FALSE(stream.intersects(panel));
        break;
    case Stream::left:
        EXPECT_EQ(stream.right() + 1 + 12, desk.left());
        EXPECT_FALSE(stream.intersects(status));
        break;
    case Stream::overControls:
        EXPECT_TRUE(stream.intersects(inDesk(desk, kControls)));
        EXPECT_EQ(stream.left(), inDesk(desk, kControls).left());
        break;
    }
    if (screen.stream != Stream::left) {
        EXPECT_EQ(stream.top(), desk.top());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacementOn,
    ::testing::Values(Screen{"1366x768", QRect(0, 32, 1366, 736), Pair::statusBelow, Stream::overControls},
                      Screen{"1920x1080", QRect(0, 32, 1920, 1048), Pair::sideBySide, Stream::left},
                      Screen{"2560x1440", QRect(0, 32, 2560, 1408), Pair::sideBySide, Stream::right},
                      Screen{"1280x720", QRect(0, 32, 1280, 688), Pair::statusBeside, Stream::overControls},
                      // A second screen right of the first: its area does not begin at 0.
                      Screen{"1920x1080 right of another", QRect(1920, 0, 1920, 1080), Pair::sideBySide,
                             Stream::left}),
    [](const ::testing::TestParamInfo<Screen>& info) { return "screen" + std::to_string(info.index); });

TEST(WindowPlacement, TheDeskMovesFromTheMiddleOnlyAsFarAsTheStatusLinesNeed) {
    // 1366 × 768: the desk centred would cover the status lines; it moves up until the
    // panel's part from its status lines down fits below it.
    const WindowPlaces tight = placeWindows(QRect(0, 32, 1366, 736), kFrames);
    EXPECT_EQ(tight.desk.y() + kFrames.desk.height(),
              32 + 736 - (kFrames.panel.height() - kFrames.panelStatus.top()));
    // A taller screen keeps the desk in the middle.
    const QRect tall(0, 0, 1366, 1200);
    const WindowPlaces roomy = placeWindows(tall, kFrames);
    EXPECT_EQ(roomy.desk.y(), (1200 - kFrames.desk.height()) / 2);
    EXPECT_EQ(roomy.panel.y() + kFrames.panelStatus.top(), roomy.desk.y() + kFrames.desk.height() + 12);
}

TEST(WindowPlacement, StatusLinesNearThePanelsTopShowAboveTheDesk) {
    WindowFrames frames = kFrames;
    frames.panelStatus = QRect(24, 40, 512, 40);
    // Too narrow for the pair, and the panel's lower part does not fit below the desk.
    const QRect area(0, 0, 1366, 700);
    const WindowPlaces places = placeWindows(area, frames);
    const QRect status = frames.panelStatus.translated(places.panel);
    EXPECT_LE(status.bottom(), places.desk.y());
    EXPECT_TRUE(area.contains(QRect(places.panel, frames.panel)));
    EXPECT_TRUE(area.contains(QRect(places.desk, frames.desk)));
}

TEST(WindowPlacement, ConnectStreamFollowsADeskTheUserMoved) {
    const QRect area(0, 0, 1920, 1080);
    EXPECT_EQ(placeStream(area, QRect(QPoint(100, 200), kFrames.desk), kFrames.deskContent, kFrames.stream),
              QPoint(100 + 920 + 12, 200));
    EXPECT_EQ(placeStream(area, QRect(QPoint(1000, 200), kFrames.desk), kFrames.deskContent, kFrames.stream),
              QPoint(1000 - 12 - 420, 200));
    // Low on the screen: it stays inside the area.
    EXPECT_EQ(
        placeStream(area, QRect(QPoint(100, 800), kFrames.desk), kFrames.deskContent, kFrames.stream).y(),
        1080 - kFrames.stream.height());
}

TEST(WindowPlacement, TheOtherWindowsGetThePanelsFrame) {
    QWidget panel;
    panel.resize(560, 464);
    panel.show();
    const QRect status(24, 337, 536, 60);
    const WindowFrames frames = framesAround(panel, status, QSize(920, 532), QSize(420, 540));
    EXPECT_EQ(frames.panel, panel.frameGeometry().size());
    const QSize border = frames.panel - panel.size();
    EXPECT_EQ(frames.desk, QSize(920, 532) + border);
    EXPECT_EQ(frames.stream, QSize(420, 540) + border);
    // The status lines and the desk's content lie as far inside their frames as the
    // panel's content does inside its own.
    const QPoint content = panel.geometry().topLeft() - panel.frameGeometry().topLeft();
    EXPECT_EQ(frames.deskContent, content);
    EXPECT_EQ(frames.panelStatus, status.translated(content));
}

}  // namespace
