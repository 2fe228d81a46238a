#include "system/QuitSignals.h"

#include "app/test/PanelRig.h"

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
    std::function<void(PanelRig&)> ask;
};

void PrintTo(const Quit& quit, std::ostream* out) {
    *out << quit.name;
}

class QuitWhileConnected : public ::testing::TestWithParam<Quit> {};

TEST_P(QuitWhileConnected, LeavesTheLampDark) {
    PanelRig rig;
    rig.attachLamp();
    Panel& panel = rig.launch();
    ASSERT_TRUE(rig.connect());
    const QuitSignals quitSignals;
    // Blue light and moved bars, so the dark command differs from the frames before.
    QTest::mouseClick(rig.button("blue"), Qt::LeftButton);
    QTest::keyClick(rig.slider("left"), Qt::Key_End);
    QTest::keyClick(rig.slider("right"), Qt::Key_End);

    QTimer::singleShot(0, [&] { GetParam().ask(rig); });
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop did not quit by itself";
    EXPECT_FALSE(panel.controller().connected());
    EXPECT_TRUE(rig.endedDark(255, 0));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhileConnected,
                         ::testing::Values(Quit{"ctrlQ",
                                                [](PanelRig& rig) {
                                                    QWidget* window = rig.panel().window();
                                                    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
                                                    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
                                                }},
                                           Quit{"lastWindowClosed",
                                                [](PanelRig& rig) { rig.panel().window()->close(); }},
                                           Quit{"sigterm", [](PanelRig&) { ::kill(::getpid(), SIGTERM); }},
                                           Quit{"sigint", [](PanelRig&) { ::kill(::getpid(), SIGINT); }},
                                           Quit{"sighup", [](PanelRig&) { ::kill(::getpid(), SIGHUP); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
