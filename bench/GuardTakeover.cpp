// Measures how the port guard takes over from a program that stops: a player process
// connects a controller to the test lamp, plays the strobe and stops itself (SIGSTOP)
// right after its strobe frame went out. Each round records the time from that last
// frame of the program to the guard's dark frame, and, after SIGCONT, the time until
// the program's frames are on the wire again. Both as the lamp's reader stamped
// the frames. The player is this program itself, started with --play.
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"

#include "bench/Statistics.h"
#include "testing/TestLamp.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(10);

[[noreturn]] void play(const char* path) {
    Controller controller(dmxProOutput);
    controller.connect(path);
    if (!controller.connected())
        std::_Exit(3);
    controller.strobe();
    const char ready = '1';
    if (::write(STDOUT_FILENO, &ready, 1) != 1)
        std::_Exit(3);
    std::raise(SIGSTOP);
    for (;;) {
        if (!controller.flashing())
            controller.strobe();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool strobing(const TestLamp::Frame& frame) {
    return frame.channel(6) == 255 && frame.channel(15) == 255;
}

bool dark(const TestLamp::Frame& frame) {
    for (int channel = 1; channel <= 512; ++channel)
        if (channel != 1 && channel != 3 && frame.channel(channel) != 0)
            return false;
    return true;
}

struct Round {
    double silenceToDarkMs;
    double continueToFramesMs;
};

// The number of the frame after which `matching` holds for the newest frame and more
// than `rejected` bytes were rejected (the guard's zeros come just ahead of its frame).
template <typename Matching>
std::optional<size_t> newest(const TestLamp& lamp, size_t rejected, Matching matching) {
    const auto giveUp = Clock::now() + kBound;
    while (Clock::now() < giveUp) {
        const bool spoke = lamp.rejected() > rejected;
        const auto frames = lamp.frames();
        if (spoke && !frames.empty() && matching(frames.back()))
            return frames.size() - 1;
        lamp.waitForFrame(frames.size(), std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::optional<Round> measure(const char* self) {
    TestLamp lamp;
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = lamp.path();
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--play"), path.data(), nullptr};
    pid_t player = -1;
    const bool spawned = posix_spawn(&player, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::optional<Round> round;
    char byte = 0;
    pollfd ready{out[0], POLLIN, 0};
    int status = 0;
    if (spawned && ::poll(&ready, 1, 10000) == 1 && ::read(out[0], &byte, 1) == 1 &&
        ::waitpid(player, &status, WUNTRACED) == player && WIFSTOPPED(status)) {
        const auto guardFrame = newest(lamp, 0, dark);
        const auto frames = lamp.frames();
        if (guardFrame && *guardFrame > 0 && strobing(frames[*guardFrame - 1])) {
            const auto continued = Clock::now();
            ::kill(player, SIGCONT);
            // Whatever comes after the guard's frame is the program's.
            const std::optional<TestLamp::Frame> resumed = lamp.waitForFrame(*guardFrame + 1, kBound);
            if (resumed)
                round = Round{milliseconds(frames[*guardFrame].arrived - frames[*guardFrame - 1].arrived),
                              milliseconds(resumed->arrived - continued)};
        }
    }
    if (spawned) {
        ::kill(player, SIGKILL);
        ::waitpid(player, nullptr, 0);
    }
    ::close(out[0]);
    // The player's guard came to us: it darkens the lamp and leaves before the next round.
    while (::wait(nullptr) > 0) {
    }
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--play") == 0)
        play(argv[2]);
    size_t rounds = 10;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = size_t(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "Aufruf: guard-takeover [--rounds N] [--json]\n");
            return 2;
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    std::vector<double> dark;
    std::vector<double> resume;
    for (size_t i = 0; i < rounds; ++i) {
        const auto round = measure(self);
        if (!round) {
            std::fprintf(stderr,
                         "guard-takeover: round %zu: the lamp did not go dark, or the program "
                         "did not come back\n",
                         i + 1);
            return 1;
        }
        dark.push_back(round->silenceToDarkMs);
        resume.push_back(round->continueToFramesMs);
    }
    const Spread d = spread(dark);
    const Spread r = spread(resume);
    if (json) {
        std::printf(
            "{\"benchmark\":\"guard-takeover\",\"rounds\":%zu,\"lastFrameToDarkMs\":{\"p50\":%.3f,"
            "\"max\":%.3f},\"continueToFramesMs\":{\"p50\":%.3f,\"max\":%.3f}}\n",
            rounds, d.p50, d.max, r.p50, r.max);
        return 0;
    }
    std::printf("guard takeover on the test lamp: %zu rounds, the program stopped in its strobe\n", rounds);
    std::printf("  %-44s %10s %10s\n", "", "p50", "max");
    std::printf("  %-44s %10.3f %10.3f\n", "program's last frame to guard's dark (ms)", d.p50, d.max);
    std::printf("  %-44s %10.3f %10.3f\n", "SIGCONT to program's frames again (ms)", r.p50, r.max);
    return 0;
}
