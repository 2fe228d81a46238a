// Measures bursts of concurrent webhook calls beside the minimal receiver, its yardstick,
// in the same run: a ConnectStream with its webhook box ticked fires pads on a controller
// on one test lamp, the minimal receiver writes to another, and a client thread calls
// many links at once over loopback, round after round, the two receivers in turn. Per
// call it measures the time from opening the connection to the 204, and to the frame on
// the wire that the call's trigger wrote, and the client's own time to put the request
// out, which is part of both; it counts the frames left out because the device's queue
// was full. Then it tries bursts beyond the receiver's 32 connections and counts the calls
// that get no answer. The output thread and the minimal receiver's writer run as the
// program runs its output thread, real-time where granted, and so do the lamps' readers.
// With --ui-work MS, a timer on the main thread spends MS ms busy every 16 ms, as the
// desk's painting does, and reports its own lateness.
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/ConnectStream.h"

#include "bench/Loopback.h"
#include "bench/MainThreadLoad.h"
#include "bench/MinimalReceiver.h"
#include "bench/SideBySide.h"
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

#include <poll.h>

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

constexpr double kBurstP99Most = 1.2;

struct Call {
    int32_t pad = 0;
    // Before the connect, and just before the send that put the request's last byte out.
    Clock::time_point sent;
    std::optional<Clock::time_point> requestOut;
    std::optional<Clock::time_point> answered;
    int status = 0;  // 0: closed without an answer
};

// Calls `count` links at once, pads from kPads starting at `first`, and waits for all.
std::vector<Call> burst(uint16_t port, const std::string& prefix, size_t count, size_t first) {
    std::vector<Call> calls(count);
    std::vector<std::unique_ptr<LoopbackCall>> connections;
    for (size_t i = 0; i < count; ++i) {
        calls[i].pad = kPads[(first + i) % kPads.size()];
        connections.push_back(std::make_unique<LoopbackCall>(
            port, "GET " + prefix + std::to_string(calls[i].pad) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        calls[i].sent = connections.back()->started();
    }
    // The receiver closes what it does not answer within 3 s; a call gives up after 5.
    std::vector<bool> over(count, false);
    for (;;) {
        std::vector<pollfd> interests;
        std::vector<size_t> owners;
        for (size_t i = 0; i < count; ++i)
            if (!over[i]) {
                interests.push_back(connections[i]->interest());
                owners.push_back(i);
            }
        if (interests.empty())
            break;
        ::poll(interests.data(), interests.size(), 100);
        const auto now = Clock::now();
        for (size_t k = 0; k < interests.size(); ++k)
            if (const auto status = connections[owners[k]]->step(interests[k].revents, now)) {
                over[owners[k]] = true;
                calls[owners[k]].status = std::max(*status, 0);
            }
    }
    for (size_t i = 0; i < count; ++i) {
        calls[i].requestOut = connections[i]->sentAt();
        calls[i].answered = connections[i]->answeredAt();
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

// What the rounds of one receiver gave.
struct Rounds {
    std::vector<Call> calls;
    // Per burst, from the first connect to the last request out: the client's own part.
    std::vector<double> allOut;
};

struct Results {
    size_t rounds, burst;
    Rounds program, minimal;
    std::vector<Limit> limits;
};

// On the client thread: the measured rounds, the two receivers in turn, then the
// program's bursts beyond the limit.
void run(uint16_t programPort, uint16_t minimalPort, const std::string& prefix, Results& r) {
    size_t round = 0;
    alternate(r.rounds, [&](Subject subject) {
        const bool isProgram = subject == Subject::program;
        Rounds& into = isProgram ? r.program : r.minimal;
        const auto calls = burst(isProgram ? programPort : minimalPort, prefix, r.burst, round++ / 2);
        Clock::time_point lastOut = calls.front().sent;
        for (const Call& call : calls)
            lastOut = std::max(lastOut, call.requestOut.value_or(lastOut));
        into.allOut.push_back(milliseconds(lastOut - calls.front().sent));
        into.calls.insert(into.calls.end(), calls.begin(), calls.end());
        // Lets the receiver see every connection closed before the next burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    for (Limit& limit : r.limits)
        for (int i = 0; i < 5; ++i) {
            for (const Call& call : burst(programPort, prefix, limit.burst, 0))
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

// One receiver's figures from its rounds and its lamp's frames.
struct Figures {
    Outcomes outcomes;
    std::vector<double> answers, requestOut;
    Wire wire;
};

Figures figures(const Rounds& rounds, const std::vector<TestLamp::Frame>& frames) {
    Figures f;
    for (const Call& call : rounds.calls) {
        f.outcomes.count(call);
        if (call.requestOut)
            f.requestOut.push_back(milliseconds(*call.requestOut - call.sent));
        if (call.status == 204)
            f.answers.push_back(milliseconds(*call.answered - call.sent));
    }
    f.wire = wireLatencies(rounds.calls, frames);
    return f;
}

std::string outcomesJson(const Figures& f) {
    return "{\"calls\":" + std::to_string(f.outcomes.calls) +
           ",\"answered_204\":" + std::to_string(f.outcomes.ok) +
           ",\"answered_503\":" + std::to_string(f.outcomes.unavailable) +
           ",\"lost\":" + std::to_string(f.outcomes.lost) +
           ",\"pad_running\":" + std::to_string(f.wire.running) +
           ",\"unmatched\":" + std::to_string(f.wire.unmatched) + "}";
}

void printOutcomes(const char* name, const Figures& f) {
    std::printf(
        "  %-17s %zu calls: %zu answered 204, %zu answered 503, %zu closed without an answer;"
        " %zu found their pad still running, %zu without a frame\n",
        name, f.outcomes.calls, f.outcomes.ok, f.outcomes.unavailable, f.outcomes.lost, f.wire.running,
        f.wire.unmatched);
}

template <typename Widget>
Widget* control(QWidget* window, const char* name) {
    return window->findChild<Widget*>(QString::fromLatin1(name));
}

}  // namespace

int main(int argc, char** argv) {
    Results r{100, 32, {}, {}, {{33, 150, {}}, {48, 150, {}}, {64, 150, {}}, {32, 0, {}}}};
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

    // The stream gate leaves a running pad alone; the minimal receiver a pad it wrote last.
    TestLamp minimalLamp;
    MinimalReceiver minimal(minimalLamp.path(), link.path().chopped(1));
    minimal.setGated(true);
    const Priorities priorities =
        runAsTheProgramRuns(controller.outputThreadId(), lamp, minimal, minimalLamp);
    const std::string loadBefore = loadAverage();

    std::thread client([&] {
        run(uint16_t(link.port()), minimal.port(), prefix, r);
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
    const std::string loadAfter = loadAverage();

    const Figures program = figures(r.program, frames);
    const Figures yardstick = figures(r.minimal, minimalLamp.frames());
    const Pair toAnswer{summary(program.answers), summary(yardstick.answers)};
    const Pair toFrame{summary(program.wire.latencies), summary(yardstick.wire.latencies)};
    const Pair requestOut{summary(program.requestOut), summary(yardstick.requestOut)};
    const Pair allOut{summary(r.program.allOut), summary(r.minimal.allOut)};
    const Target target{"burst p99 (call to its pad's frame)", toFrame.program.spread.p99,
                        toFrame.minimal.spread.p99, kBurstP99Most};
    const Spread writes = spread(writeTimes);
    const Summary late = summary(lateness);

    if (json) {
        std::printf(
            "{\"rounds\":%zu,\"burst\":%zu,\"load_average\":[\"%s\",\"%s\"],\"priorities\":%s,"
            "\"program\":%s,\"minimal\":%s,\"request_to_204_ms\":%s,\"request_to_frame_ms\":%s,"
            "\"request_out_ms\":%s,\"burst_out_ms\":%s,\"target\":%s,\"limits\":[",
            r.rounds, r.burst, loadBefore.c_str(), loadAfter.c_str(), prioritiesJson(priorities).c_str(),
            outcomesJson(program).c_str(), outcomesJson(yardstick).c_str(), pairJson(toAnswer).c_str(),
            pairJson(toFrame).c_str(), pairJson(requestOut).c_str(), pairJson(allOut).c_str(),
            targetJson(target).c_str());
        for (size_t i = 0; i < r.limits.size(); ++i) {
            const Limit& limit = r.limits[i];
            std::printf(
                "%s{\"burst\":%zu,\"gap_ms\":%zu,\"calls\":%zu,\"answered_204\":%zu,\"answered_503\":%zu,"
                "\"lost\":%zu}",
                i ? "," : "", limit.burst, limit.gapMs, limit.outcomes.calls, limit.outcomes.ok,
                limit.outcomes.unavailable, limit.outcomes.lost);
        }
        std::printf(
            "],\"frame_write_ms\":{\"p50\":%s,\"p99\":%s,\"max\":%s},\"frames_left_out\":%zu,"
            "\"messages_rejected\":%zu,\"output_open_at_end\":%s,\"output_at_end\":\"%s\","
            "\"ui_work_ms\":%.1f,\"ui_timer_lateness_ms\":%s}\n",
            jsonNumber(writes.p50).c_str(), jsonNumber(writes.p99).c_str(), jsonNumber(writes.max).c_str(),
            leftOut, lamp.rejected(), stayedOpen ? "true" : "false", outputStatus.c_str(), uiWorkMs,
            summaryJson(late).c_str());
        return 0;
    }
    std::printf(
        "webhook bursts beside the minimal receiver: %zu rounds of %zu concurrent calls each, in turn,"
        " on two test lamps\n",
        r.rounds, r.burst);
    std::printf("  load average at the start %s, at the end %s\n", loadBefore.c_str(), loadAfter.c_str());
    printPriorities(priorities);
    printOutcomes("program", program);
    printOutcomes("minimal receiver", yardstick);
    std::printf(
        "  (the stream gate leaves a running pad alone; the minimal receiver, the pad it wrote last)\n");
    printPairHeading();
    printPair("call to 204 (ms)", toAnswer);
    printPair("call to its pad's frame (ms)", toFrame);
    printPair("client: call to its request out (ms), part of both", requestOut);
    printPair("client: a burst's requests all out (ms)", allOut);
    printTarget(target);
    std::printf("  program's frame writes (ms): p50 %.4f, p99 %.4f, max %.4f\n", writes.p50, writes.p99,
                writes.max);
    std::printf("program's bursts beyond its 32 open connections, 5 rounds each\n");
    std::printf("  %-8s %-9s %8s %8s %8s %8s\n", "burst", "gap (ms)", "calls", "204", "503", "lost");
    for (const Limit& limit : r.limits)
        std::printf("  %-8zu %-9zu %8zu %8zu %8zu %8zu\n", limit.burst, limit.gapMs, limit.outcomes.calls,
                    limit.outcomes.ok, limit.outcomes.unavailable, limit.outcomes.lost);
    std::printf("frames left out for a full queue: %zu, messages the lamp rejected: %zu\n", leftOut,
                lamp.rejected());
    std::printf("lamp output at the end: %s (%s)\n", outputStatus.c_str(), stayedOpen ? "open" : "closed");
    if (uiWorkMs > 0)
        std::printf(
            "main-thread timer, busy %.1f ms every 16 ms: n %zu, lateness p50 %.4f, p99 %.4f, max %.4f ms\n",
            uiWorkMs, late.count, late.spread.p50, late.spread.p99, late.spread.max);
    return 0;
}
