// Measures how fast „Verbindung halten“ brings a pulled interface back: the shell in desk
// mode on the test lamp, its webhook reception on, under umockdev. Round after round the
// interface is pulled out and plugged in again; from the add event (the node can be
// opened all along, as once udev has set it up) it measures the time to the first frame
// on the wire and to the first webhook call answered 204, which a client thread keeps
// trying from that moment.
#include "app/PanelWindow.h"
#include "app/Shell.h"
#include "desk/DeskSession.h"
#include "dmx/DMXProOutput.h"
#include "stream/ConnectStreamPanel.h"

#include "app/test/UsbInterfaces.h"

#include "bench/Loopback.h"
#include "bench/Statistics.h"
#include "testing/ScratchSettings.h"
#include "testing/TestLamp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Tests the condition before the deadline, so one that already holds returns true without handling
// an event. Between tests it runs the main thread's event loop, without which the shell's own work
// on this thread would stand still.
template <typename Condition>
bool runUntil(Condition condition, std::chrono::milliseconds bound = 10s) {
    const QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Handles what is pending for at most 1 ms and does not wait for events, so the condition
        // is tested again at short intervals.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Port 0 makes the system choose a free port. The probe stops listening when it goes out of scope,
// which leaves the number for another listener.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One call of the link; its status, 0 when nothing answered.
int callOnce(uint16_t port, const std::string& request) {
    const int fd = connectLoopback(port);
    if (fd < 0)
        return 0;
    pollfd writable{fd, POLLOUT, 0};
    std::string answer;
    // A refused connection also ends the poll; the send then fails and the answer stays empty.
    // MSG_NOSIGNAL turns a connection closed by the other side into an error instead of a SIGPIPE
    // that would end the bench.
    if (::poll(&writable, 1, 1000) == 1 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) {
        pollfd readable{fd, POLLIN, 0};
        char buffer[512];
        // Reads until the other side closes, an error occurs or a whole second brings nothing. The
        // second applies to each wait, not to the call as a whole.
        while (::poll(&readable, 1, 1000) == 1) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answerStatus(answer);
}

// Calls the link every millisecond from its start until one call is answered 204.
class Caller {
public:
    Caller(uint16_t port, std::string path)
        : _request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), _port(port) {}
    // Joins the thread on main's early returns too; destroying a std::thread that is still
    // joinable would terminate the process.
    ~Caller() { stop(); }

    void start() {
        // The previous round's thread has to be joined first: it writes _answered, and assigning
        // over a joinable std::thread terminates the process.
        stop();
        _answered.reset();
        _done = false;
        _thread = std::thread([this] {
            // The pause follows a failed call, so the interval between two tries is the call's own
            // duration plus 1 ms.
            while (!_stopping && callOnce(_port, _request) != 204)
                std::this_thread::sleep_for(1ms);
            // Written before _done is set. The atomic flag publishes the time to the main thread,
            // which reads _answered only once it has seen _done true.
            _answered = Clock::now();
            _done = true;
        });
    }
    bool done() const { return _done; }
    std::optional<Clock::time_point> answered() const { return _done ? _answered : std::nullopt; }
    void stop() {
        _stopping = true;
        if (_thread.joinable())
            _thread.join();
        // Cleared only after the join; earlier, the thread could miss the request and go on
        // calling.
        _stopping = false;
    }

private:
    std::string _request;
    uint16_t _port;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _done{false};
    std::optional<Clock::time_point> _answered;
};

ConnectStreamPanel* connectStreamWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<ConnectStreamPanel*>(window))
            return panel;
    return nullptr;
}

// Reports on stderr, so that stdout carries results only, and gives main its exit status 1; wrong
// arguments give 2.
int fail(const char* what) {
    std::fprintf(stderr, "reconnect-time: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    runUnderUmockdev(LUMDECK_IOCTL_PASSTHROUGH);
    size_t rounds = 20;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            // A count that is missing, zero, negative or not a number falls through to the usage
            // message. At least one round therefore runs, and the percentiles never see an empty
            // set.
            json = true;
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = static_cast<size_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "Aufruf: reconnect-time [--rounds N] [--json]\n");
            return 2;
        }
    }
    // Has to be set before the QApplication is constructed, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const ScratchSettings settings;
    QApplication application(argc, argv);
    // The rounds rest on this setting: they only pull and plug, and nothing in them calls
    // connect() again.
    QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
        .setValue(QStringLiteral("KeepConnection"), true);

    const QTemporaryDir home;
    const QDir built(QStringLiteral(LUMDECK_DESK_IMAGES));
    const QDir desk(QDir(home.path()).filePath(QStringLiteral("lumdeck")));
    desk.mkpath(QStringLiteral("."));
    for (const QString& file : built.entryList(QDir::Files))
        QFile::copy(built.filePath(file), desk.filePath(file));

    TestLamp lamp;
    UsbInterfaces usb;
    usb.plug({.node = lamp.path()});
    Surroundings surroundings;
    // Answers as lsof does for a file no program holds open: nothing, status 1.
    surroundings.lsof = QStandardPaths::findExecutable(QStringLiteral("false"));
    surroundings.resources = home.path();
    // No socket exists at this path, so the connection handed out is not connected and the shell
    // does not get the machine's system bus from here.
    surroundings.systemBus = [] {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                             QStringLiteral("bench"));
    };
    surroundings.streamPorts = {freePort(), freePort()};
    Shell shell(dmxProOutput, std::nullopt, surroundings);
    shell.applicationDidFinishLaunching();
    shell.connect();
    if (!shell.desk())
        return fail("the desk did not open");

    for (QAbstractButton* button : shell.desk()->window()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Connect Stream"))
            button->click();
    ConnectStreamPanel* panel = connectStreamWindow();
    if (!panel)
        return fail("no Connect Stream window");
    panel->toggle()->click();
    if (!runUntil([&] { return panel->status()->text() == QStringLiteral("Empfang AN"); }))
        return fail("the webhook reception did not start");
    for (QAbstractButton* copy : panel->findChildren<QAbstractButton*>())
        if (copy->accessibleName() == QStringLiteral("Link kopieren · Ankündigung"))
            copy->click();
    // Port and path come from the copied link, so the caller uses the address a user would paste
    // elsewhere.
    const QUrl link(QApplication::clipboard()->text());
    Caller caller(static_cast<uint16_t>(link.port()), link.path().toStdString());

    std::vector<double> toFrame;
    std::vector<double> to204;
    for (size_t round = 0; round < rounds; ++round) {
        usb.pull();
        // Waits until the old connection is gone, as its frames or a 204 from it could otherwise
        // count for the new one.
        if (!runUntil([&] { return !shell.desk() && !shell.controller().connected(); }))
            return fail("pulling the interface did not end the connection");
        lamp.waitForSilence(50ms);
        // Taken after the silence, so stragglers of the old connection are included. With 120
        // frames so far, frames()[120] is the first one after the plug.
        const size_t before = lamp.frameCount();
        // Taken before the plug, so the time plugging takes is part of both figures.
        const Clock::time_point added = Clock::now();
        usb.plug({.node = lamp.path()});
        caller.start();
        if (!runUntil([&] { return lamp.frameCount() > before && caller.done(); }))
            return fail("the connection did not come back");
        // Both times were stamped when the events happened, so how late runUntil notices them does
        // not matter. The answered time has a value here because done() was true.
        toFrame.push_back(milliseconds(lamp.frames()[before].arrived - added));
        to204.push_back(milliseconds(*caller.answered() - added));
    }

    if (json) {
        // Nearest rank: with 20 rounds, p50 is the 10th smallest value, p90 the 18th and 1 the
        // largest.
        std::printf(
            "{\"benchmark\":\"reconnect-time\",\"rounds\":%zu,\"add_to_frame_ms\":{\"p50\":%.3f,\"p90\":%.3f,"
            "\"max\":%.3f},\"add_to_204_ms\":{\"p50\":%.3f,\"p90\":%.3f,\"max\":%.3f}}\n",
            rounds, percentile(toFrame, 0.5), percentile(toFrame, 0.9), percentile(toFrame, 1),
            percentile(to204, 0.5), percentile(to204, 0.9), percentile(to204, 1));
        return 0;
    }
    std::printf("a held connection coming back: %zu rounds of pulling and plugging the interface\n", rounds);
    std::printf("  %-32s %10s %10s %10s\n", "", "p50", "p90", "max");
    std::printf("  %-32s %10.3f %10.3f %10.3f\n", "add event to first frame (ms)", percentile(toFrame, 0.5),
                percentile(toFrame, 0.9), percentile(toFrame, 1));
    std::printf("  %-32s %10.3f %10.3f %10.3f\n", "add event to first 204 (ms)", percentile(to204, 0.5),
                percentile(to204, 0.9), percentile(to204, 1));
    return 0;
}
