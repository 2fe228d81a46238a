#include "dmx/DMXProOutput.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kBound = std::chrono::seconds(10);

struct ProcessStat {
    char state = 0;  // 'T' when stopped
    pid_t parent = 0;
};

std::optional<ProcessStat> statOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid …", and the name may hold anything, brackets too.
    const size_t nameEnd = line.rfind(')');
    ProcessStat result;
    if (nameEnd == std::string::npos ||
        std::sscanf(line.c_str() + nameEnd + 1, " %c %d", &result.state, &result.parent) != 2)
        return std::nullopt;
    return result;
}

// Waits at most the bound until the process has stopped.
bool stopped(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + kBound;
    for (auto stat = statOf(pid); stat && std::chrono::steady_clock::now() < giveUp; stat = statOf(pid))
        if (stat->state == 'T')
            return true;
    return false;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        const auto stat = pid > 0 ? statOf(pid) : std::nullopt;
        if (stat && stat->parent == parent)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// Where each descriptor of the process leads.
std::map<int, std::string> descriptorsOf(pid_t pid) {
    std::map<int, std::string> targets;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (fds == nullptr)
        return targets;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[256] = {};
        ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        targets[std::atoi(entry->d_name)] = target;
    }
    closedir(fds);
    return targets;
}

// Waits at most the bound for the process to end, without reaping it.
bool ends(pid_t pid) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return false;
    pollfd ended{process, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) == 1;
    ::close(process);
    return gone;
}

// Reaps our child `pid` once it has ended.
bool reaped(pid_t pid, int* status = nullptr) {
    return ends(pid) && ::waitpid(pid, status, 0) == pid;
}

// A child whose standard output is the returned pipe end.
struct Child {
    pid_t pid = -1;
    int output = -1;

    // True once the child wrote its byte.
    bool ready() const {
        pollfd written{output, POLLIN, 0};
        char byte = 0;
        return ::poll(&written, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) == 1 &&
               ::read(output, &byte, 1) == 1;
    }
};

Child spawn(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    child.output = ends[0];
    return child;
}

bool strobing(const TestLamp::Frame& frame) {
    return frame.channel(6) == 255 && frame.channel(15) == 255;
}

bool dark(const TestLamp::Frame& frame, uint8_t left, uint8_t right) {
    DMXProDecoder::Slots slots{};
    slots[0] = left;
    slots[2] = right;
    return frame.slots == slots;
}

std::string channels(const TestLamp::Frame& frame) {
    std::string text;
    for (const int channel : {1, 3, 6, 8, 10, 12})
        text += " " + std::to_string(channel) + ":" + std::to_string(frame.channel(channel));
    return text;
}

// Waits until a frame `matching` has arrived.
template <typename Matching>
bool arrives(const TestLamp& lamp, Matching matching) {
    for (size_t index = 0;; ++index) {
        const auto frame = lamp.waitForFrame(index, kBound);
        if (!frame)
            return false;
        if (matching(*frame))
            return true;
    }
}

// The frame that came last before a marker frame of the test's own. Sending the marker
// also shows that the port can be taken again; everything written before it has been
// read once it arrives.
std::optional<TestLamp::Frame> lastBeforeMarker(const TestLamp& lamp) {
    const int32_t port = connectPort(lamp.path().c_str());
    if (port < 0)
        return std::nullopt;
    std::array<uint8_t, kSlotCount> marker{};
    marker.fill(0x55);
    const bool sent = sendSlots(port, marker.data()) == 0;
    const bool seen = sent && arrives(lamp, [&](const TestLamp::Frame& f) {
                          return std::equal(marker.begin(), marker.end(), f.slots.begin());
                      });
    releasePort(port);
    const auto frames = lamp.frames();
    if (!seen || frames.size() < 2)
        return std::nullopt;
    return frames[frames.size() - 2];
}

bool isGuard(pid_t pid) {
    std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
    std::string text;
    std::getline(name, text);
    return std::string("korvo-lumdeck-guard").rfind(text, 0) == 0;  // the kernel cuts names short
}

// What a player leaves behind once it has gone: its guard, now our child, must end of
// itself once it has sent the dark frame. Returns how many guards did so, or -1 when one
// did not end or failed. (An X server leaves its own helpers here too.)
int guardsLeftEnding() {
    int guards = 0;
    for (const pid_t orphan : childrenOf(::getpid())) {
        const bool guard = isGuard(orphan);
        int status = 0;
        if (!reaped(orphan, &status) || (guard && status != 0))
            return -1;
        guards += guard;
    }
    return guards;
}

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
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(arrives(lamp, strobing));
    if (ending.signal != 0) {
        ASSERT_TRUE(player.ready());
        // One guard while connected, none after the disconnect.
        const auto guards = childrenOf(player.pid);
        EXPECT_EQ(guards.size(), ending.orderly ? 0u : 1u);
        // It holds the port and its pipe, nothing more.
        for (const pid_t guard : guards) {
            const auto held = descriptorsOf(guard);
            ASSERT_EQ(held.size(), 5u);
            EXPECT_EQ(held.at(0), "/dev/null");
            EXPECT_EQ(held.at(2), "/dev/null");
            EXPECT_EQ(held.at(3), lamp.path());
            EXPECT_EQ(held.at(4).rfind("pipe:", 0), 0u);
        }
        ::kill(player.pid, ending.signal);
    }
    ASSERT_TRUE(reaped(player.pid));
    ::close(player.output);
    EXPECT_EQ(guardsLeftEnding(), ending.orderly ? 0 : 1);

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
    const auto last = lastBeforeMarker(lamp);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(*last, 96, 136)) << channels(*last);
}

TEST(PortGuard, LeavesAtOnceWhenThePortFails) {
    auto lamp = std::make_unique<TestLamp>();
    const int32_t port = connectPort(lamp->path().c_str());
    ASSERT_GE(port, 0);
    const auto guards = childrenOf(::getpid());
    ASSERT_EQ(guards.size(), 1u);
    lamp.reset();  // the interface is unplugged
    EXPECT_TRUE(ends(guards.front()));
    releasePort(port);
    EXPECT_TRUE(childrenOf(::getpid()).empty());
}

TEST(PortGuard, LampDarkWhenTheDisplayIsLost) {
    const char* xvfb = std::getenv("LUMDECK_XVFB");
    if (xvfb == nullptr)
        GTEST_SKIP() << "runs as PortGuardDisplayLossOnX11";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const Child server = spawn({xvfb, "-displayfd", "1", "-nolisten", "tcp"});
    ASSERT_GT(server.pid, 0);
    std::string display;
    char digit = 0;
    pollfd number{server.output, POLLIN, 0};
    while (::poll(&number, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) == 1 &&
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

    const auto last = lastBeforeMarker(lamp);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(*last, 96, 136)) << channels(*last);
}

}  // namespace
