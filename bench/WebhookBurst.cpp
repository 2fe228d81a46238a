// Measures bursts of concurrent webhook calls: a ConnectStream with its webhook box
// ticked fires pads on a controller on the test lamp, while a client thread calls many
// links at once over loopback, round after round. Per call it measures the time from
// opening the connection to the 204, and to the frame on the wire that the call's
// trigger wrote, and it counts the frames left out because the device's queue was full.
// Then it tries bursts beyond the receiver's 32 connections and counts the calls that
// get no answer. With --ui-work MS, a timer on the main thread spends MS ms busy every
// 16 ms, as the desk's painting does, and reports its own lateness.
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/ConnectStream.h"

#include "bench/Loopback.h"
#include "bench/MainThreadLoad.h"
#include "bench/Statistics.h"
#include "testing/PadTitles.h"
#include "testing/ScratchSettings.h"
#include "testing/TestLamp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The pads whose frames tell them apart on the wire from the moment they start (2, 4
// and 6 begin like 1 or each other). None of them ends within a burst.
constexpr std::array<int32_t, 6> kPads{1, 3, 5, 7, 8, 9};

// The called pad as the lamp shows it: colour channels 8 to 11 and the strobe channel 7.
int32_t padShown(const TestLamp::Frame& f) {
    const std::array<uint8_t, 4> colours{f.channel(8), f.channel(9), f.channel(10), f.channel(11)};
    using C = std::array<uint8_t, 4>;
    if (f.channel(7) == 255)
        return 8;
    if (colours == C{0, 0, 255, 0})
        return 1;
    if (colours == C{255, 255, 255, 255})
        return 3;
    if (colours == C{255, 0, 255, 0} || colours == C{0, 255, 255, 0})
        return 5;
    if (colours == C{255, 180, 0, 255})
        return 7;
    if (colours == C{0, 0, 0, 0} && f.channel(6) == 0)
        return 9;
    return 0;
}

struct Call {
    int32_t pad = 0;
    Clock::time_point sent;
    std::optional<Clock::time_point> answered;
    int status = 0;  // 0: closed without an answer
};

// One webhook call on a non-blocking socket, driven by poll().
class Connection {
public:
    Connection(uint16_t port, std::string request)
        : _fd(connectLoopback(port)), _request(std::move(request)) {}
    ~Connection() { finish(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool done() const { return _fd < 0; }
    pollfd interest() const { return {_fd, short(_request.empty() ? POLLIN : POLLOUT), 0}; }

    // Returns the answer's status once the whole answer is in, 0 for a connection that
    // ended without one.
    std::optional<int> step(short events, Clock::time_point now, Call& call) {
        if (!_request.empty()) {
            const ssize_t sent = ::send(_fd, _request.data(), _request.size(), MSG_NOSIGNAL);
            if (sent < 0)
                return finish(), 0;
            _request.erase(0, size_t(sent));
            return std::nullopt;
        }
        if ((events & (POLLIN | POLLHUP | POLLERR)) == 0)
            return std::nullopt;
        char chunk[1024];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            if (_answer.empty())
                call.answered = now;
            _answer.append(chunk, size_t(got));
            return std::nullopt;
        }
        if (got < 0 && errno == EAGAIN)
            return std::nullopt;
        finish();
        return answerStatus(_answer);
    }

private:
    void finish() {
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

    int _fd = -1;
    std::string _request;
    std::string _answer;
};

// Calls `count` links at once, pads from kPads starting at `first`, and waits for all.
std::vector<Call> burst(uint16_t port, const std::string& prefix, size_t count, size_t first) {
    std::vector<Call> calls(count);
    std::vector<std::unique_ptr<Connection>> connections;
    for (size_t i = 0; i < count; ++i) {
        calls[i].pad = kPads[(first + i) % kPads.size()];
        calls[i].sent = Clock::now();
        connections.push_back(std::make_unique<Connection>(
            port, "GET " + prefix + std::to_string(calls[i].pad) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    // The receiver closes what it does not answer within 3 s; this bound is only a backstop.
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
        std::vector<pollfd> interests;
        std::vector<size_t> owners;
        for (size_t i = 0; i < count; ++i)
            if (!connections[i]->done()) {
                interests.push_back(connections[i]->interest());
                owners.push_back(i);
            }
        if (interests.empty())
            break;
        ::poll(interests.data(), interests.size(), 100);
        const auto now = Clock::now();
        for (size_t k = 0; k < interests.size(); ++k)
            if (interests[k].revents != 0)
                if (const auto status =
                        connections[owners[k]]->step(interests[k].revents, now, calls[owners[k]]))
                    calls[owners[k]].status = *status;
    }
    return calls;
}

// How many calls got which answer; 0 counts the ones closed without an answer.
struct Outcomes {
    size_t calls = 0, ok = 0, unavailable = 0, lost = 0;

    void count(const Call& call) {
        ++calls;
        ok += call.status == 204 ? 1 : 0;
        unavailable += call.status == 503 ? 1 : 0;
        lost += call.status == 0 ? 1 : 0;
    }
};

struct Limit {
    size_t burst;
    size_t gapMs;
    Outcomes outcomes;
};

struct Results {
    size_t rounds, burst;
    std::vector<Call> calls;
    std::vector<Limit> limits;
};

// On the client thread: the measured rounds, then the bursts beyond the limit.
void run(uint16_t port, const std::string& prefix, Results& r) {
    for (size_t round = 0; round < r.rounds; ++round) {
        const auto calls = burst(port, prefix, r.burst, round);
        r.calls.insert(r.calls.end(), calls.begin(), calls.end());
        // Lets the receiver see every connection closed before the next burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    for (Limit& limit : r.limits)
        for (int round = 0; round < 5; ++round) {
            for (const Call& call : burst(port, prefix, limit.burst, 0))
                limit.outcomes.count(call);
            std::this_thread::sleep_for(std::chrono::milliseconds(limit.gapMs));
        }
}

struct Wire {
    std::vector<double> latencies;
    size_t running = 0;    // the pad was still running: the stream gate left it alone
    size_t unmatched = 0;  // no frame of the pad came at all
};

// For each answered call, the frame its trigger wrote. The receiver fires the pad, which
// writes a frame at once, before it answers, and it serves the next call (perhaps for the
// same pad) only after that. So the call's frame is the last one that shows its pad and
// arrived before the 204 did; a tick in between that still shows the pad is taken
// instead, which errs on the late side. The lamp's reader and the client are two threads,
// so the frame may be stamped a little after the 204: then it is the first frame of the
// pad after the 204. A call whose pad the lamp already showed when it was sent writes no
// frame: the stream gate ignores a pad that is still running.
Wire wireLatencies(const std::vector<Call>& calls, const std::vector<TestLamp::Frame>& frames) {
    const auto arrivedBefore = [](const TestLamp::Frame& frame, Clock::time_point t) {
        return frame.arrived < t;
    };
    Wire wire;
    for (const Call& call : calls) {
        if (call.status != 204)
            continue;
        const auto shows = [&call](const TestLamp::Frame& frame) { return padShown(frame) == call.pad; };
        const auto first = std::lower_bound(frames.begin(), frames.end(), call.sent, arrivedBefore);
        const auto answered = std::lower_bound(first, frames.end(), *call.answered, arrivedBefore);
        auto own =
            std::find_if(std::make_reverse_iterator(answered), std::make_reverse_iterator(first), shows);
        if (own != std::make_reverse_iterator(first)) {
            wire.latencies.push_back(milliseconds(own->arrived - call.sent));
            continue;
        }
        if (first != frames.begin() && shows(*std::prev(first))) {
            ++wire.running;
            continue;
        }
        const auto late = std::find_if(answered, frames.end(), shows);
        if (late == frames.end())
            ++wire.unmatched;
        else
            wire.latencies.push_back(milliseconds(late->arrived - call.sent));
    }
    return wire;
}

template <typename Widget>
Widget* control(QWidget* window, const char* name) {
    return window->findChild<Widget*>(QString::fromLatin1(name));
}

}  // namespace

int main(int argc, char** argv) {
    Results r{100, 32, {}, {{33, 150, {}}, {48, 150, {}}, {64, 150, {}}, {32, 0, {}}}};
    bool json = false;
    double uiWorkMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            r.rounds = size_t(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--ui-work") == 0 && i + 1 < argc)
            uiWorkMs = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "Aufruf: webhook-burst [--rounds N] [--ui-work MS] [--json]\n");
            return 2;
        }
    }

    // The bench must not change the token of the person who runs it.
    const ScratchSettings settings;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    TestLamp lamp;
    // Touched only by the output thread until the controller has disconnected.
    size_t leftOut = 0;
    std::vector<double> writeTimes;
    writeTimes.reserve(1 << 16);
    DMXProOutput timed = dmxProOutput;
    timed.sendSlots = [&](int32_t port, const uint8_t* slots) {
        const auto start = Clock::now();
        const int32_t result = sendSlots(port, slots);
        const int error = errno;
        writeTimes.push_back(milliseconds(Clock::now() - start));
        leftOut += result < 0 && error == EAGAIN ? 1 : 0;
        errno = error;
        return result;
    };
    Controller controller(timed);
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }
    ConnectStream stream(controller, padTitles, {0, 0});
    stream.show();
    QWidget* window = stream.window();
    control<QCheckBox>(window, "toggle")->click();
    while (control<QLabel>(window, "status")->text() != QStringLiteral("Empfang AN")) {
        if (!control<QCheckBox>(window, "toggle")->isChecked()) {
            std::fprintf(stderr, "%s\n", qPrintable(control<QLabel>(window, "status")->text()));
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The link as the user copies it, for pad 1; the other pads differ in the last digit.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Link kopieren · Blaulicht"))
            button->click();
    const QUrl link(QGuiApplication::clipboard()->text());
    const std::string prefix = link.path().chopped(1).toStdString();

    std::thread client([&] {
        run(uint16_t(link.port()), prefix, r);
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    MainThreadLoad uiWork(std::chrono::microseconds(std::llround(uiWorkMs * 1000)));
    uiWork.start();
    QApplication::exec();
    uiWork.stop();
    client.join();
    const std::vector<double>& lateness = uiWork.lateness();
    const auto frames = lamp.frames();
    // A burst may fill the device's queue; frames are then left out, and a line that
    // takes none for a second is closed.
    const bool stayedOpen = controller.connected();
    const std::string outputStatus = controller.status();
    stream.stop();
    controller.disconnect();

    Outcomes outcomes;
    std::vector<double> answers;
    for (const Call& call : r.calls) {
        outcomes.count(call);
        if (call.status == 204)
            answers.push_back(milliseconds(*call.answered - call.sent));
    }
    const Wire wire = wireLatencies(r.calls, frames);

    if (json) {
        std::printf(
            "{\"rounds\":%zu,\"burst\":%zu,\"calls\":%zu,\"answered_204\":%zu,\"answered_503\":%zu,"
            "\"lost\":%zu,\"pad_running\":%zu,\"unmatched\":%zu,"
            "\"request_to_204_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"request_to_frame_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},\"limits\":[",
            r.rounds, r.burst, outcomes.calls, outcomes.ok, outcomes.unavailable, outcomes.lost, wire.running,
            wire.unmatched, percentile(answers, 0.5), percentile(answers, 0.99), percentile(answers, 1.0),
            percentile(wire.latencies, 0.5), percentile(wire.latencies, 0.99),
            percentile(wire.latencies, 1.0));
        for (size_t i = 0; i < r.limits.size(); ++i) {
            const Limit& limit = r.limits[i];
            std::printf(
                "%s{\"burst\":%zu,\"gap_ms\":%zu,\"calls\":%zu,\"answered_204\":%zu,\"answered_503\":%zu,"
                "\"lost\":%zu}",
                i ? "," : "", limit.burst, limit.gapMs, limit.outcomes.calls, limit.outcomes.ok,
                limit.outcomes.unavailable, limit.outcomes.lost);
        }
        std::printf(
            "],\"frame_write_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},\"frames_left_out\":%zu,"
            "\"messages_rejected\":%zu,\"output_open_at_end\":%s,\"output_at_end\":\"%s\","
            "\"ui_work_ms\":%.1f,\"ui_timer_lateness_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f}}\n",
            percentile(writeTimes, 0.5), percentile(writeTimes, 0.99), percentile(writeTimes, 1.0), leftOut,
            lamp.rejected(), stayedOpen ? "true" : "false", outputStatus.c_str(), uiWorkMs,
            percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0));
        return 0;
    }
    std::printf("webhook bursts on the test lamp: %zu rounds of %zu concurrent calls\n", r.rounds, r.burst);
    std::printf("  %zu calls: %zu answered 204, %zu answered 503, %zu closed without an answer\n",
                outcomes.calls, outcomes.ok, outcomes.unavailable, outcomes.lost);
    std::printf(
        "  %zu found their pad still running (the stream gate leaves it alone), %zu without a frame\n",
        wire.running, wire.unmatched);
    std::printf("  %-32s %10s %10s %10s\n", "", "p50", "p99", "max");
    std::printf("  %-32s %10.4f %10.4f %10.4f\n", "call to 204 (ms)", percentile(answers, 0.5),
                percentile(answers, 0.99), percentile(answers, 1.0));
    std::printf("  %-32s %10.4f %10.4f %10.4f\n", "call to its pad's frame (ms)",
                percentile(wire.latencies, 0.5), percentile(wire.latencies, 0.99),
                percentile(wire.latencies, 1.0));
    std::printf("  %-32s %10.4f %10.4f %10.4f\n", "one frame's write (ms)", percentile(writeTimes, 0.5),
                percentile(writeTimes, 0.99), percentile(writeTimes, 1.0));
    std::printf("bursts beyond the receiver's 32 open connections, 5 rounds each\n");
    std::printf("  %-8s %-9s %8s %8s %8s %8s\n", "burst", "gap (ms)", "calls", "204", "503", "lost");
    for (const Limit& limit : r.limits)
        std::printf("  %-8zu %-9zu %8zu %8zu %8zu %8zu\n", limit.burst, limit.gapMs, limit.outcomes.calls,
                    limit.outcomes.ok, limit.outcomes.unavailable, limit.outcomes.lost);
    std::printf("frames left out for a full queue: %zu, messages the lamp rejected: %zu\n", leftOut,
                lamp.rejected());
    std::printf("lamp output at the end: %s (%s)\n", outputStatus.c_str(), stayedOpen ? "open" : "closed");
    if (uiWorkMs > 0)
        std::printf("main-thread timer, busy %.1f ms every 16 ms: lateness p50 %.4f, p99 %.4f, max %.4f ms\n",
                    uiWorkMs, percentile(lateness, 0.5), percentile(lateness, 0.99),
                    percentile(lateness, 1.0));
    return 0;
}
