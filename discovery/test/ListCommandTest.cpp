/*
 * Checks the `--list` command at two levels. isListCommand is called directly with argument
 * vectors, while the output and exit status come from running the real program as a child process.
 * The child inherits the environment and with it the fake devices, so a test sets up its testbed
 * first and keeps it alive during the run.
 */
#include "discovery/ListCommand.h"

#include "discovery/test/FakeSerialDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The status stays -1 when the pipe or the spawn fails or a signal ends the child. Exit codes run
// from 0 to 255, so -1 cannot be mistaken for one.
struct Finished {
    int status = -1;
    std::string out;
};

// Runs the program with this process's environment, so it sees the same fake devices.
Finished runProgram(std::vector<std::string> args) {
    Finished finished;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return finished;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Inserted before the pointers are collected, since inserting may move the strings they point
    // to.
    args.insert(args.begin(), LUMDECK_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, LUMDECK_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading; otherwise the read below would not
    // see the end of the output and would block for good.
    close(pipeEnds[1]);
    char buffer[4096];
    // Read to the end before waiting for the child: a child that filled the pipe would block on
    // writing while the parent waited for its exit.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        finished.out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        finished.status = WEXITSTATUS(status);
    return finished;
}

TEST(ListCommandTest, recognisesExactlyOneListArgument) {
    const struct {
        std::vector<const char*> args;
        bool list;
    } cases[] = {
        {{"--list"}, true},       {{}, false},
        {{"--LIST"}, false},      {{"-list"}, false},
        {{"--list "}, false},     {{"--list", "--list"}, false},
        {{"--list", "x"}, false}, {{"x", "--list"}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"korvo-lumdeck"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(nullptr);
        // argc counts the program name but not the closing null, hence the size plus one.
        EXPECT_EQ(isListCommand(static_cast<int>(c.args.size()) + 1, argv.data()), c.list)
            << c.args.size() << " argument(s), the first " << (c.args.empty() ? "(none)" : c.args.front());
    }
}

TEST(ListCommandTest, printsEachPortOfBothModelsOnceInOrder) {
    FakeSerialDevices devices;
    devices.addUsbSerial("ttyUSB2", {.name = "ENTTEC DMX USB PRO"});
    devices.addUsbSerial("ttyUSB1", {.name = "Eurolite USB-DMX512 PRO Cable Interface"});
    devices.addUsbSerial("ttyUSB10", {.name = "USB Serial Converter"});
    devices.addUsbSerial("ttyUSB0", {.name = "FT232R USB UART"});
    devices.addUsbSerial("ttyUSB3", {.product = "6015"});
    devices.addPlainTty("ttyS0");

    const Finished run = runProgram({"--list"});
    EXPECT_EQ(run.status, 0);
    // Byte order puts ttyUSB10 before ttyUSB2, because '1' sorts before '2'. ttyUSB0 is generic
    // and so fits both models, yet it appears once; ttyUSB3 drops out for its product ID and ttyS0
    // for having no USB device.
    EXPECT_EQ(run.out, "/dev/ttyUSB0\n/dev/ttyUSB1\n/dev/ttyUSB10\n/dev/ttyUSB2\n");
}

TEST(ListCommandTest, printsNothingAndSucceedsWithoutInterfaces) {
    FakeSerialDevices devices;
    devices.addPlainTty("ttyS0");
    const Finished run = runProgram({"--list"});
    // Finding nothing is not a failure, so a script can tell an empty list from an error.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
