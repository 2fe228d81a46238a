#include "dmx/test/PortRig.h"

#include "dmx/DMXProOutput.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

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

}  // namespace

bool stopped(pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + kGuardBound;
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

int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1;  // the folder's own, open while it is read
}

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

bool ends(pid_t pid) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return false;
    pollfd ended{process, POLLIN, 0};
    const bool gone =
        ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kGuardBound).count())) == 1;
    ::close(process);
    return gone;
}

bool reaped(pid_t pid, int* status) {
    return ends(pid) && ::waitpid(pid, status, 0) == pid;
}

EndsWithTheTest::~EndsWithTheTest() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

bool Child::ready() const {
    pollfd written{output, POLLIN, 0};
    char byte = 0;
    return ::poll(&written, 1, static_cast<int>(std::chrono::milliseconds(kGuardBound).count())) == 1 &&
           ::read(output, &byte, 1) == 1;
}

Child spawn(std::vector<std::string> arguments, std::vector<std::string> environment) {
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

bool darkArrives(const TestLamp& lamp, uint8_t left, uint8_t right, size_t rejected) {
    const auto giveUp = std::chrono::steady_clock::now() + kGuardBound;
    for (;;) {
        // The count first: the zeros are rejected before the frame after them is decoded.
        const bool guardSpoke = lamp.rejected() >= rejected;
        const auto frames = lamp.frames();
        if (guardSpoke && !frames.empty() && dark(frames.back(), left, right))
            return true;
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        lamp.waitForFrame(frames.size(), std::chrono::milliseconds(20));
    }
}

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

std::vector<pid_t> guardsOf(pid_t parent) {
    std::vector<pid_t> guards = childrenOf(parent);
    std::erase_if(guards, [](pid_t pid) { return !isGuard(pid); });
    return guards;
}

bool isGuard(pid_t pid) {
    std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
    std::string text;
    std::getline(name, text);
    return std::string("korvo-lumdeck-guard").rfind(text, 0) == 0;  // the kernel cuts names short
}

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
