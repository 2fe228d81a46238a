// The program losing its display, on an X server of the test's own that it can end. A
// program of its own: it needs Xvfb, which the other tests of the module do not.
#include "dmx/test/PortRig.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

TEST(PortGuard, LampDarkWhenTheDisplayIsLost) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const Child server = spawn({LUMDECK_XVFB, "-displayfd", "1", "-nolisten", "tcp"});
    ASSERT_GT(server.pid, 0);
    std::string display;
    char digit = 0;
    pollfd number{server.output, POLLIN, 0};
    while (::poll(&number, 1, static_cast<int>(std::chrono::milliseconds(kGuardBound).count())) == 1 &&
           ::read(server.output, &digit, 1) == 1 && digit != '\n')
        display += digit;
    ASSERT_FALSE(display.empty());

    TestLamp lamp;
    const Child player =
        spawn({LUMDECK_LAMP_PLAYER, lamp.path(), "display"}, {"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(arrives(lamp, strobing));
    ::kill(server.pid, SIGKILL);
    ASSERT_TRUE(reaped(server.pid));
    ASSERT_TRUE(reaped(player.pid));
    ::close(server.output);
    ::close(player.output);
    EXPECT_EQ(guardsLeftEnding(), 1);

    ASSERT_TRUE(darkArrives(lamp, 96, 136, 1));
    const auto last = lastBeforeMarker(lamp);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(*last, 96, 136)) << channels(*last);
}

}  // namespace
