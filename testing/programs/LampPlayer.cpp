// lumdeck-lamp-player <port> <ending>: connects a controller through the real adapter,
// plays the strobe, then ends the way the test asks, most of them without the orderly
// disconnect. It writes one byte to standard output once it is ready to be ended.
//   wait        keeps the strobe going until it is killed
//   stop        stops itself (SIGSTOP) right after its strobe frame went out, and once
//               continued keeps the strobe going as wait does
//   segv abort  crashes by that signal
//   exit        calls exit() while connected
//   disconnect  disconnects, then waits to be killed
//   display     keeps the strobe going in a window until the X server goes away
//   halfway     sends one strobe frame with the bars at 40 and 200 through a guarded port
//               without a controller, then dies in the middle of the next message
#include "dmx/Controller.h"
#include "dmx/DMXProMessage.h"
#include "dmx/DMXProOutput.h"
#include "dmx/Fixture.h"
#include "dmx/SerialPort.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void ready() {
    const char byte = '1';
    if (::write(STDOUT_FILENO, &byte, 1) != 1)
        std::abort();
}

void keepStrobing(Controller& controller) {
    if (!controller.flashing())
        controller.strobe();
}

[[noreturn]] void dieHalfway(const char* path) {
    SerialPort port = SerialPort::open(dmxProOutput, path);
    if (!port.isOpen())
        std::_Exit(3);
    std::array<uint8_t, kSlotCount> slots{};
    std::fill(slots.begin() + slotOf(Channel::brightness), slots.begin() + slotOf(Channel::lastEffect) + 1,
              255);
    const Positions bars{40, 200};
    slots[slotOf(Channel::leftBar)] = bars.left;
    slots[slotOf(Channel::rightBar)] = bars.right;
    port.tellGuard(bars);
    if (port.send(slots.data()) != 0)
        std::_Exit(3);
    // The header and part of the slots of a message the interface now waits to see end.
    uint8_t message[kMessageSize];
    composeMessage(slots.data(), message);
    if (::write(port.handle(), message, 300) != 300)
        std::_Exit(3);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string ending = argv[2];
    if (ending == "halfway")
        dieHalfway(argv[1]);
    // The display first, as the program has it before it connects.
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<QWindow> window;
    if (ending == "display") {
        application = std::make_unique<QGuiApplication>(argc, argv);
        window = std::make_unique<QWindow>();
        window->show();
    }
    Controller controller(dmxProOutput);
    controller.connect(argv[1]);
    if (!controller.connected())
        return 3;
    controller.strobe();

    if (ending == "segv")
        std::raise(SIGSEGV);
    if (ending == "abort")
        std::abort();
    if (ending == "exit")
        std::exit(0);
    if (ending == "display") {
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] { keepStrobing(controller); });
        again.start(20);
        ready();
        return application->exec();
    }
    if (ending == "disconnect")
        controller.disconnect();
    ready();
    if (ending == "stop")
        std::raise(SIGSTOP);
    for (;;) {
        if (ending == "wait" || ending == "stop")
            keepStrobing(controller);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
