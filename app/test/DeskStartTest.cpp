/*
 * Runs the shell in desk mode against a test lamp and follows the desk window through a
 * connection: connecting opens it, and closing it, pressing the button again or quitting ends the
 * connection and leaves the lamp dark. The fixture saves the positions, installs the desk and
 * attaches the lamp before it launches, so each test starts with a window ready to connect. The
 * last test goes without the fixture and checks that the stream history survives the desk that
 * showed it.
 */
#include "desk/DeskSession.h"
#include "desk/DeskSlider.h"
#include "dmx/PositionsFile.h"

#include "app/test/ShellRig.h"

#include "testing/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A panel in desk mode on the test lamp, launched with the saved positions 40 / 200.
class DeskStart : public ::testing::Test {
protected:
    // The order matters: positions, desk images and lamp have to be in place when the shell is
    // launched. writePositions() returns a true value on failure, and a failed ASSERT here keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_FALSE(writePositions(rig.profile(), {40, 200}));
        rig.installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
        rig.attachLamp();
        rig.launch();
    }

    // Null while no desk is open, which is the case before connecting and after each
    // disconnection.
    QWidget* deskWindow() { return rig.shell().desk() ? rig.shell().desk()->window() : nullptr; }

    // Needs an open desk, because the window is used unchecked. The sliders belong to that desk,
    // so a pointer from here must not be used after a disconnection; look it up again.
    DeskSlider* fader(int tag) {
        for (DeskSlider* slider : deskWindow()->findChildren<DeskSlider*>())
            if (slider->tag() == tag)
                return slider;
        return nullptr;
    }

    // Polls, since the text may change a little after the action that caused it.
    bool buttonReads(const QString& title) const {
        return waitUntil([&] { return rig.button("connect")->text() == title; });
    }

    ShellRig rig;
};

TEST_F(DeskStart, ConnectingOpensTheDeskAndClosingItDisconnects) {
    ASSERT_TRUE(rig.connect());
    // A QPointer turns null when the window is destroyed, where a plain pointer would be left
    // dangling.
    const QPointer<QWidget> desk = deskWindow();
    ASSERT_TRUE(desk);
    EXPECT_TRUE(desk->isVisible());
    EXPECT_TRUE(rig.shell().window()->isVisible()) << "the panel stays open behind it";

    desk->close();
    EXPECT_EQ(rig.shell().desk(), nullptr);
    EXPECT_FALSE(rig.shell().controller().connected());
    EXPECT_TRUE(rig.endedDark(40, 200));
    EXPECT_TRUE(buttonReads(QStringLiteral("Lampe verbinden")));
    EXPECT_EQ(rig.status(), QStringLiteral("Getrennt · Dunkelbefehl gesendet"));
}

TEST_F(DeskStart, TrennenClosesTheDesk) {
    ASSERT_TRUE(rig.connect());
    const QPointer<QWidget> desk = deskWindow();
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    // Read right after the click, with no waiting: the window must be gone by then, not merely
    // hidden or due for deletion.
    EXPECT_TRUE(desk.isNull());
    EXPECT_EQ(rig.shell().desk(), nullptr);
    EXPECT_TRUE(rig.endedDark(40, 200));
    EXPECT_TRUE(buttonReads(QStringLiteral("Lampe verbinden")));
}

TEST_F(DeskStart, EveryConnectionStartsFromTheSavedPositions) {
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(fader(10)->value(), 40);
    // 55 is 255 − 200: this fader runs against the saved position, while the one before shows its
    // 40 unchanged.
    EXPECT_EQ(fader(11)->value(), 55);
    DeskSlider* left = fader(10);
    // This point on the bar stands for 255, as the check after the disconnection shows: the lamp
    // ends at 255 / 200 instead of 40 / 200.
    QTest::mousePress(left, Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(left, Qt::LeftButton, {}, {206, 18});
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_TRUE(rig.endedDark(255, 200)) << "the moved bar was on the lamp";

    // Counted after the disconnection, so the frame waited for belongs to the new connection. Its
    // channel 1 must be the saved 40, not the 255 set by hand, since moving a fader does not
    // change the saved positions.
    const size_t before = rig.lamp.frameCount();
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.lamp.waitForFrame(before)->channel(1), 40);
    EXPECT_EQ(fader(10)->value(), 40);
    EXPECT_EQ(fader(11)->value(), 55);
}

TEST_F(DeskStart, ADeskThatCannotStartLeavesTheLampDarkAndSaysWhy) {
    // The shell is already running, so this also shows that the images are needed when the desk
    // opens, not at the launch.
    QFile::remove(QDir(rig.resources()).filePath(QStringLiteral("lumdeck/pad4.png")));
    bool connected = false;
    // The alert appears inside connect(), so the call has to run within alertDuring(), which hands
    // back the alert or nothing.
    const std::optional<Alert> alert = alertDuring([&] { connected = rig.connect(); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, QStringLiteral("Pultgrafik pad4 fehlt oder ist beschädigt."));
    EXPECT_FALSE(connected);
    EXPECT_EQ(rig.shell().desk(), nullptr);
    EXPECT_TRUE(rig.endedDark(40, 200));
    EXPECT_TRUE(buttonReads(QStringLiteral("Lampe verbinden")));
}

TEST_F(DeskStart, QuittingWithTheDeskOpenLeavesTheLampDark) {
    ASSERT_TRUE(rig.connect());
    const QPointer<QWidget> desk = deskWindow();
    // Does not run until exec() below turns the event loop. Keys reach the window only once it is
    // exposed, hence the wait before the shortcut.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(desk));
        QTest::keyClick(desk, Qt::Key_Q, Qt::ControlModifier);
    });
    // Ends a loop that Ctrl+Q did not end. The code 1 tells this apart from a regular quit, which
    // returns 0, so the test fails instead of hanging.
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0) << "Ctrl+Q in the desk window did not quit";
    EXPECT_EQ(rig.shell().desk(), nullptr);
    EXPECT_TRUE(rig.endedDark(40, 200));
}

// The Stream-Verlauf hears from the shell how the lamp stands, and what came in stays
// when the lamp is disconnected and connected again.
TEST(DeskStartHistory, TheStreamVerlaufKnowsTheLampAndOutlivesTheDesk) {
    // Set up by hand because streamPorts is filled in before launch(), which the fixture's SetUp
    // has already called when a test body begins.
    ShellRig rig;
    rig.streamPorts = {0, 0};
    rig.installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
    rig.attachLamp();
    rig.launch();
    // Finds a window by its title among the visible ones, so a window that is closed but still
    // alive is not taken for an open one.
    const auto topLevel = [](const QString& title) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == title)
                return top;
        return nullptr;
    };
    // Goes the user's way from the desk's key to the stream window and on to its history. It needs
    // an open desk and returns null if one of the two windows does not appear.
    const auto openHistory = [&]() -> QWidget* {
        for (QAbstractButton* key : rig.shell().desk()->window()->findChildren<QAbstractButton*>())
            if (key->accessibleName() == QStringLiteral("Connect Stream") ||
                key->text() == QStringLiteral("Connect Stream"))
                key->click();
        QWidget* stream = topLevel(QStringLiteral("Connect Stream"));
        if (!stream)
            return nullptr;
        stream->findChild<QPushButton*>(QStringLiteral("history"))->click();
        return topLevel(QStringLiteral("Stream-Verlauf"));
    };
    // One string per visible label, which lets the tests look for a line without knowing how the
    // window is laid out.
    const auto lines = [](QWidget* history) {
        QStringList texts;
        for (QLabel* label : history->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    };

    ASSERT_TRUE(rig.connect());
    QWidget* history = openHistory();
    ASSERT_TRUE(history);
    EXPECT_TRUE(waitUntil([&] { return lines(history).contains(QStringLiteral("✓ Lampe verbunden")); }));
    EXPECT_TRUE(lines(history).contains(QStringLiteral("✗ Verbindung halten AUS")));
    // The test light stays disabled until the stream is switched on, and not at once then, so the
    // click on it has to wait.
    topLevel(QStringLiteral("Connect Stream"))->findChild<QCheckBox*>(QStringLiteral("toggle"))->click();
    auto* testLight = history->findChild<QPushButton*>(QStringLiteral("testLight"));
    ASSERT_TRUE(waitUntil([&] { return testLight->isEnabled(); }));
    testLight->click();
    // filter() matches parts of a string, so whatever stands before this text in the line does not
    // matter. Exactly one match is asked for: after reconnecting, a line shown twice would fail
    // just as a lost one would.
    const auto played = [&](QWidget* window) {
        const QString line = QStringLiteral(" · Test · Lichtfeld 2 „Geschenk 1 Coin“ · gespielt");
        return lines(window).filter(line).size() == 1;
    };
    ASSERT_TRUE(waitUntil([&] { return played(history); }));

    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    ASSERT_EQ(rig.shell().desk(), nullptr);
    ASSERT_TRUE(rig.connect());
    // Fetched again, because the first pointer belongs to a window of the earlier connection.
    history = openHistory();
    ASSERT_TRUE(history);
    EXPECT_TRUE(played(history)) << "the line from before the disconnection is still there";
}

}  // namespace
