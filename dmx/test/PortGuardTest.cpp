#include "dmx/DMXProOutput.h"
#include "dmx/PortGuard.h"
#include "dmx/SerialPort.h"
#include "guard/GuardProtocol.h"

#include "dmx/test/PortRig.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Ending {
    const char* name;
    const char* how;    // the player's ending
    int signal;         // what the test sends once the player is ready; 0 for none
    bool orderly;       // the player disconnected before it went
    uint8_t left = 96;  // the bars of the player's last frame
    uint8_t right = 136;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class PortGuardEnding : public testing::TestWithParam<Ending> {
protected:
    // A guard whose player dies comes to this process, so the test can see it end.
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

TEST_P(PortGuardEnding, LeavesTheLampDarkAndNoGuardBehind) {
    const Ending& ending = GetParam();
    TestLamp lamp;
    const Child player = spawn({LUMDECK_LAMP_PLAYER, lamp.path(), ending.how});
    const EndsWithTheTest end{player.pid};
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(arrives(lamp, strobing));
    if (ending.signal != 0) {
        ASSERT_TRUE(player.ready());
        // One guard while connected, none after the disconnect.
        const auto guards = childrenOf(player.pid);
        EXPECT_EQ(guards.size(), ending.orderly ? 0u : 1u);
        // It holds the port, its socket and the heartbeat, nothing more.
        for (const pid_t guard : guards) {
            const auto held = descriptorsOf(guard);
            ASSERT_EQ(held.size(), 6u);
            EXPECT_EQ(held.at(0), "/dev/null");
            EXPECT_EQ(held.at(2), "/dev/null");
            EXPECT_EQ(held.at(3), lamp.path());
            EXPECT_EQ(held.at(4).rfind("socket:", 0), 0u);
            EXPECT_EQ(held.at(5).rfind("/memfd:korvo-lumdeck-heartbeat", 0), 0u);
        }
        ::kill(player.pid, ending.signal);
    }
    ASSERT_TRUE(reaped(player.pid));
    ::close(player.output);
    EXPECT_EQ(guardsLeftEnding(), ending.orderly ? 0 : 1);

    ASSERT_TRUE(darkArrives(lamp, ending.left, ending.right, ending.orderly ? 0 : 1));
    const auto last = lastBeforeMarker(lamp);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(*last, ending.left, ending.right)) << channels(*last);
    // The guard's zeros ahead of its frame are no message; an orderly end has no guard
    // frame, so nothing is rejected.
    EXPECT_EQ(lamp.rejected() == 0, ending.orderly);
}

INSTANTIATE_TEST_SUITE_P(Endings, PortGuardEnding,
                         testing::Values(Ending{"killed", "wait", SIGKILL, false},
                                         Ending{"segmentationFault", "segv", 0, false},
                                         Ending{"aborted", "abort", 0, false},
                                         Ending{"exitWithoutDisconnect", "exit", 0, false},
                                         Ending{"diedInTheMiddleOfAMessage", "halfway", 0, false, 40, 200},
                                         Ending{"disconnectedThenKilled", "disconnect", SIGKILL, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortGuard, KeepsThePortLockedUntilTheLampIsDark) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TestLamp lamp;
    const Child player = spawn({LUMDECK_LAMP_PLAYER, lamp.path(), "wait"});
    const EndsWithTheTest end{player.pid};
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(player.ready());
    const auto guards = childrenOf(player.pid);
    ASSERT_EQ(guards.size(), 1u);
    // Held up before it can send its dark frame, the guard must still keep the port.
    ::kill(guards.front(), SIGSTOP);
    ASSERT_TRUE(stopped(guards.front()));
    ::kill(player.pid, SIGKILL);
    ASSERT_TRUE(reaped(player.pid));
    ::close(player.output);
    EXPECT_EQ(connectPort(lamp.path().c_str()), -1);
    EXPECT_TRUE(errno == EWOULDBLOCK || errno == EBUSY) << errno;

    ::kill(guards.front(), SIGCONT);
    EXPECT_EQ(guardsLeftEnding(), 1);
    ASSERT_TRUE(darkArrives(lamp, 96, 136, 1));
    const auto last = lastBeforeMarker(lamp);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(*last, 96, 136)) << channels(*last);
}

// A player started on a lamp of its own; its guard comes to this process when the
// player dies.
class PlayedLamp : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

    void play(const char* how) {
        player = spawn({LUMDECK_LAMP_PLAYER, lamp.path(), how});
        ending.pid = player.pid;
        ASSERT_GT(player.pid, 0);
        ASSERT_TRUE(player.ready());
    }

    // Kills the player while it strobes: its guard must darken the lamp and end.
    void killPlayerAndExpectDark() {
        ASSERT_TRUE(arrival(lamp, strobing, lamp.frameCount()));
        const size_t rejected = lamp.rejected();
        ::kill(player.pid, SIGKILL);
        ASSERT_TRUE(reaped(player.pid));
        ::close(player.output);
        EXPECT_EQ(guardsLeftEnding(), 1);
        ASSERT_TRUE(darkArrives(lamp, 96, 136, rejected + 1));
        const auto last = lastBeforeMarker(lamp);
        ASSERT_TRUE(last);
        EXPECT_TRUE(dark(*last, 96, 136)) << channels(*last);
    }

    TestLamp lamp;
    Child player;
    EndsWithTheTest ending{-1};
};

// A program that is stopped, or stuck so that its output thread writes nothing, must not
// leave the lamp in its last frame: here the strobe at full light.
TEST_F(PlayedLamp, GuardDarkensTheLampOfAStoppedProgramUntilItSpeaksAgain) {
    play("stop");
    ASSERT_TRUE(stopped(player.pid));

    ASSERT_TRUE(darkArrives(lamp, 96, 136, 1)) << "the guard never darkened the lamp of the stopped program";
    const auto frames = lamp.frames();
    ASSERT_GE(frames.size(), 2u);
    const TestLamp::Frame& before = frames[frames.size() - 2];
    EXPECT_TRUE(strobing(before)) << channels(before);
    // Not at once: the program was silent for the guard's bound first.
    const auto silence = frames.back().arrived - before.arrived;
    EXPECT_GE(silence, std::chrono::milliseconds(kGuardSilenceMs) / 2);

    // Continued, the program's own frames go out again, and the guard is still there.
    ::kill(player.pid, SIGCONT);
    ASSERT_TRUE(arrival(lamp, strobing, frames.size())) << "the program's frames did not resume";
    killPlayerAndExpectDark();
}

// A guard that dies is noticed by the program, which starts a new one for the port, so
// that the lamp is still guarded when the program dies afterwards.
TEST_F(PlayedLamp, GuardThatDiesIsReplacedAndTheNextOneDarkensTheLamp) {
    play("wait");
    const auto first = guardsOf(player.pid);
    ASSERT_EQ(first.size(), 1u);
    ::kill(first.front(), SIGKILL);

    // Reaped, not left a zombie, and another guard in its place.
    const std::string firstEntry = "/proc/" + std::to_string(first.front());
    const auto giveUp = std::chrono::steady_clock::now() + kGuardBound;
    std::vector<pid_t> guards;
    for (; std::chrono::steady_clock::now() < giveUp; guards = guardsOf(player.pid))
        if (guards.size() == 1 && guards.front() != first.front() && !std::filesystem::exists(firstEntry))
            break;
    ASSERT_EQ(guards.size(), 1u) << "no new guard";
    ASSERT_NE(guards.front(), first.front()) << "the dead guard was not replaced";
    EXPECT_FALSE(std::filesystem::exists(firstEntry)) << "not reaped";
    EXPECT_EQ(descriptorsOf(guards.front()).at(3), lamp.path());
    killPlayerAndExpectDark();
}

TEST(PortGuard, HasOneOwnerAndGoesWithIt) {
    const int before = openDescriptors();
    {
        TestLamp first;
        TestLamp second;
        const int32_t firstPort = connectPort(first.path().c_str());
        const int32_t secondPort = connectPort(second.path().c_str());
        ASSERT_GE(firstPort, 0);
        ASSERT_GE(secondPort, 0);
        std::optional<PortGuard> kept = PortGuard::start(firstPort);
        std::optional<PortGuard> other = PortGuard::start(secondPort);
        ASSERT_TRUE(kept && other);
        const auto guards = guardsOf(::getpid());
        ASSERT_EQ(guards.size(), 2u);

        PortGuard taken(std::move(*other));
        other.reset();  // the moved-from guard has nothing left to send away
        EXPECT_EQ(guardsOf(::getpid()).size(), 2u);
        *kept = std::move(taken);  // the guard it held goes
        EXPECT_EQ(guardsOf(::getpid()).size(), 1u);
        kept.reset();
        EXPECT_TRUE(guardsOf(::getpid()).empty());
        // Sent away in order, no guard darkened its lamp.
        EXPECT_EQ(first.rejected() + second.rejected(), 0u);
        releasePort(firstPort);
        releasePort(secondPort);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(PortGuard, LeavesAtOnceWhenThePortFails) {
    auto lamp = std::make_unique<TestLamp>();
    SerialPort port = SerialPort::open(dmxProOutput, lamp->path().c_str());
    ASSERT_TRUE(port.isOpen());
    const auto guards = guardsOf(::getpid());
    ASSERT_EQ(guards.size(), 1u);
    lamp.reset();  // the interface is unplugged
    EXPECT_TRUE(ends(guards.front()));
    port.close();
    EXPECT_TRUE(guardsOf(::getpid()).empty());
}

}  // namespace
