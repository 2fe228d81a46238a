/*
 * Ends the program in five ways while the lamp is lit, and checks that the event loop returns by
 * itself, the controller is disconnected and the last thing the lamp got was the dark command.
 * QuitSignals must exist before a signal is sent, or its default action would kill the test
 * process.
 */
#include "system/QuitSignals.h"

#include "app/test/ShellRig.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Quit {
    const char* name;
    std::function<void(ShellRig&)> ask;
};

void PrintTo(const Quit& quit, std::ostream* out) {
    *out << quit.name;
}

class QuitWhileConnected : public ::testing::TestWithParam<Quit> {};

TEST_P(QuitWhileConnected, LeavesTheLampDark) {
    ShellRig rig;
    rig.attachLamp();
    Shell& shell = rig.launch();
    ASSERT_TRUE(rig.connect());
    const QuitSignals quitSignals;
    // Blue light and moved bars, so the dark command differs from the frames before.
    QTest::mouseClick(rig.button("blue"), Qt::LeftButton);
    QTest::keyClick(rig.slider("left"), Qt::Key_End);
    QTest::keyClick(rig.slider("right"), Qt::Key_End);

    // Runs once exec() has started, because a quit asked for before the loop runs would be lost.
    QTimer::singleShot(0, [&] { GetParam().ask(rig); });
    // If the way under test does not work, this ends the loop with 1, so the test fails instead of
    // hanging.
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop did not quit by itself";
    EXPECT_FALSE(shell.controller().connected());
    // End put the left bar at 255 and the inverted right one at 0; the dark command keeps both
    // there.
    EXPECT_TRUE(rig.endedDark(255, 0));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhileConnected,
                         ::testing::Values(Quit{"ctrlQ",
                                                [](ShellRig& rig) {
                                                    QWidget* window = rig.shell().window();
                                                    // The shortcut works only in the active window.
                                                    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                                                    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
                                                }},
                                           Quit{"lastWindowClosed",
                                                [](ShellRig& rig) { rig.shell().window()->close(); }},
                                           Quit{"sigterm", [](ShellRig&) { ::kill(::getpid(), SIGTERM); }},
                                           Quit{"sigint", [](ShellRig&) { ::kill(::getpid(), SIGINT); }},
                                           Quit{"sighup", [](ShellRig&) { ::kill(::getpid(), SIGHUP); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
