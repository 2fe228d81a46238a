// Measures the webhook receiver under a flood: a receiver wired to a controller on the
// test lamp and to a stream history, and N looping connections that each call pad 6 and
// read to the end, then call again at once, while single marked calls of pads 2 and 3 are
// timed from the send of their last byte to their frame on the wire. It counts the
// answers by status, the refusals (closed without an answer), the calls that got nothing
// within 5 s, and the triggers against the answers; it measures the output ticks during
// the flood and the CPU of the receiver's threads. With --ui-work MS, a timer on the main
// thread spends MS ms busy every 16 ms, as the desk's painting does, and reports its own
// lateness.
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/StreamHistory.h"
#include "stream/StreamReceiver.h"

#include "bench/Loopback.h"
#include "bench/MainThreadLoad.h"
#include "bench/Statistics.h"
#include "testing/TestLamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::nanoseconds(33333333);
constexpr auto kGiveUp = std::chrono::seconds(5);
constexpr auto kMarkedGap = std::chrono::milliseconds(47);

double threadCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The CPU time of the stream threads, from the kernel's account of each thread.
double streamThreadsCpuSeconds() {
    double seconds = 0;
    const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "tid (name) state …": utime and stime are the 14th and 15th fields.
        const qsizetype nameStart = line.indexOf('(') + 1;
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (line.mid(nameStart, nameEnd - nameStart) != "stream.net")
            continue;
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (fields.size() > 12)
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// What the callers saw. Status 0: closed or reset without an answer (a refusal);
// -1: nothing within kGiveUp.
struct Tally {
    std::map<int, size_t> byStatus;

    void add(int status) { ++byStatus[status]; }
    size_t count(int status) const {
        const auto found = byStatus.find(status);
        return found == byStatus.end() ? 0 : found->second;
    }
    size_t answered() const {
        size_t n = 0;
        for (const auto& [status, count] : byStatus)
            n += status > 0 ? count : 0;
        return n;
    }
    void merge(const Tally& other) {
        for (const auto& [status, count] : other.byStatus)
            byStatus[status] += count;
    }
};

// One call on a non-blocking socket: connect, send, read to the end.
class Call {
public:
    Call(uint16_t port, const std::string& request)
        : _fd(connectLoopback(port)), _request(request), _started(Clock::now()) {
        if (_fd < 0)
            _status = 0;
    }
    ~Call() {
        if (_fd >= 0)
            ::close(_fd);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    pollfd interest() const { return {_fd, short(_sent < _request.size() ? POLLOUT : POLLIN), 0}; }
    // When the last byte of the request went out.
    std::optional<Clock::time_point> sentAt() const { return _sentAt; }

    // The status once the call is over.
    std::optional<int> step(short events, Clock::time_point now) {
        if (_status)
            return _status;
        if (now - _started > kGiveUp)
            return _status = -1;
        if (_sent < _request.size()) {
            if ((events & (POLLOUT | POLLERR | POLLHUP)) == 0)
                return std::nullopt;
            // Stamped before the send: the receiver may fire the pad and the frame arrive
            // before this thread gets to look at the clock again.
            const auto sending = Clock::now();
            const ssize_t sent = ::send(_fd, _request.data() + _sent, _request.size() - _sent, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN)
                return _status = 0;
            _sent += size_t(std::max<ssize_t>(sent, 0));
            if (_sent == _request.size())
                _sentAt = sending;
            return std::nullopt;
        }
        if ((events & (POLLIN | POLLERR | POLLHUP)) == 0)
            return std::nullopt;
        char chunk[512];
        const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            _answer.append(chunk, size_t(got));
            return std::nullopt;
        }
        if (got < 0 && errno == EAGAIN)
            return std::nullopt;
        return _status = answerStatus(_answer);
    }

private:
    int _fd = -1;
    std::string _request;
    size_t _sent = 0;
    std::string _answer;
    Clock::time_point _started;
    std::optional<Clock::time_point> _sentAt;
    std::optional<int> _status;
};

std::string post(const std::string& prefix, int pad) {
    return "POST " + prefix + std::to_string(pad) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
}

// `connections` looping callers of pad 6 until `until`.
Tally flood(uint16_t port, const std::string& prefix, size_t connections, Clock::time_point until) {
    Tally tally;
    const std::string request = post(prefix, 6);
    std::vector<std::unique_ptr<Call>> calls;
    for (size_t i = 0; i < connections; ++i)
        calls.push_back(std::make_unique<Call>(port, request));
    std::vector<pollfd> interests(connections);
    while (!calls.empty()) {
        for (size_t i = 0; i < calls.size(); ++i)
            interests[i] = calls[i]->interest();
        ::poll(interests.data(), calls.size(), 20);
        const auto now = Clock::now();
        for (size_t i = 0; i < calls.size();) {
            if (const auto status = calls[i]->step(interests[i].revents, now)) {
                tally.add(*status);
                if (now < until) {
                    calls[i] = std::make_unique<Call>(port, request);
                } else {
                    calls[i] = std::move(calls.back());
                    interests[i] = interests[calls.size() - 1];
                    calls.pop_back();
                    continue;
                }
            }
            ++i;
        }
    }
    return tally;
}

struct Marked {
    int pad;
    Clock::time_point sent;
    int status;
};

// One marked call at a time, pads 2 and 3 in turn, so that each starts a scene that is
// not running: its frame is the first after the send that shows it fresh.
std::vector<Marked> markedCalls(uint16_t port, const std::string& prefix, Clock::time_point until) {
    std::vector<Marked> marked;
    for (auto next = Clock::now(); next < until; next += kMarkedGap) {
        std::this_thread::sleep_until(next);
        const int pad = marked.size() % 2 == 0 ? 2 : 3;
        Call call(port, post(prefix, pad));
        std::optional<int> status;
        while (!status) {
            pollfd interest = call.interest();
            ::poll(&interest, 1, 20);
            status = call.step(interest.revents, Clock::now());
        }
        marked.push_back({pad, call.sentAt().value_or(Clock::time_point{}), *status});
    }
    return marked;
}

// Pad 2 lights colour bit 0 alone, pad 3 all four bits; channel 6 still near 0 means
// the scene has only just begun, not that an older one is still showing.
bool showsFresh(const TestLamp::Frame& frame, int pad) {
    const bool colours = pad == 2 ? frame.channel(8) == 255 && frame.channel(9) == 0 &&
                                        frame.channel(10) == 0 && frame.channel(11) == 0
                                  : frame.channel(8) == 255 && frame.channel(9) == 255 &&
                                        frame.channel(10) == 255 && frame.channel(11) == 255;
    return colours && frame.channel(6) <= 10;
}

struct Write {
    Clock::time_point start, end;
    bool written;
};

// A tick is the first write at or after its deadline; the ticks run on absolute
// deadlines one period apart from the end of the connect's dark frame, and a tick that
// came late is followed by the next deadline still ahead.
std::vector<bool> ticks(const std::vector<Write>& writes) {
    std::vector<bool> tick(writes.size(), false);
    if (writes.empty())
        return tick;
    const auto deadline = [&](int64_t k) { return writes[0].end + kPeriod * k; };
    int64_t k = 1;
    for (size_t i = 1; i < writes.size(); ++i) {
        while (writes[i].start >= deadline(k + 1))
            ++k;
        if (writes[i].start >= deadline(k)) {
            tick[i] = true;
            ++k;
        }
    }
    return tick;
}

struct TickFigures {
    size_t ticks = 0;
    double rateHz = NAN, errorP50 = NAN, errorP99 = NAN, errorMax = NAN;
};

TickFigures tickFigures(const std::vector<TestLamp::Frame>& frames, Clock::time_point from,
                        Clock::time_point to) {
    TickFigures f;
    std::vector<double> errors;
    std::optional<Clock::time_point> first, last;
    for (const TestLamp::Frame& frame : frames) {
        if (frame.arrived < from || frame.arrived > to)
            continue;
        if (last)
            errors.push_back(std::abs(milliseconds(frame.arrived - *last) - milliseconds(kPeriod)));
        if (!first)
            first = frame.arrived;
        last = frame.arrived;
        ++f.ticks;
    }
    if (f.ticks < 2)
        return f;
    f.rateHz = static_cast<double>(f.ticks - 1) / (milliseconds(*last - *first) / 1000.0);
    f.errorP50 = percentile(errors, 0.5);
    f.errorP99 = percentile(errors, 0.99);
    f.errorMax = percentile(errors, 1.0);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 8;
    size_t connections = 32;
    double uiWorkMs = 0;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc)
            connections = size_t(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--ui-work") == 0 && i + 1 < argc)
            uiWorkMs = std::atof(argv[++i]);
        else {
            std::fprintf(stderr,
                         "Aufruf: webhook-load [--seconds N] [--connections N] [--ui-work MS] [--json]\n");
            return 2;
        }
    }
    QCoreApplication application(argc, argv);

    TestLamp lamp;
    // Touched only by the output thread until the controller has disconnected.
    std::vector<Write> writes;
    writes.reserve(1 << 16);
    DMXProOutput recorded = dmxProOutput;
    recorded.sendSlots = [&writes](int32_t port, const uint8_t* slots) {
        const auto start = Clock::now();
        const int32_t result = sendSlots(port, slots);
        writes.push_back({start, Clock::now(), result >= 0});
        return result;
    };
    Controller controller(recorded);
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }

    std::atomic<size_t> triggers = 0;
    StreamReceiver receiver(0, QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    QString status;
    receiver.setStatusChanged([&status](const QString& text) { status = text; });
    // Every answered call goes into a stream history on the main thread, as on the desk.
    StreamHistory history;
    QObject::connect(&receiver, &StreamReceiver::answered, &history,
                     [&history](const WebhookCall& call) { history.record(call, false); });
    // On a stream thread, as the Connect Stream window's trigger is.
    receiver.start([&](int32_t pad, std::function<void(StreamOutcome)> applied) {
        ++triggers;
        controller.triggerStreamPad(pad, std::move(applied));
    });
    while (!receiver.ready() && status.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!receiver.ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(status));
        return 1;
    }
    const QUrl link(receiver.linkForPad(1));
    const auto port = uint16_t(link.port());
    const std::string prefix = link.path().chopped(1).toStdString();

    const auto from = Clock::now();
    const auto until =
        from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Tally flooded;
    std::vector<Marked> marked;
    std::atomic<int> running{2};
    const auto done = [&] {
        if (--running == 0)
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    MainThreadLoad uiWork(std::chrono::microseconds(std::llround(uiWorkMs * 1000)));
    uiWork.start();
    const double cpuBefore = threadCpuSeconds();
    const double streamCpuBefore = streamThreadsCpuSeconds();
    std::thread floodThread([&] {
        flooded = flood(port, prefix, connections, until);
        done();
    });
    std::thread markedThread([&] {
        marked = markedCalls(port, prefix, until);
        done();
    });
    QCoreApplication::exec();
    const double wall = milliseconds(Clock::now() - from) / 1000.0;
    const double cpuPercent = 100.0 * (threadCpuSeconds() - cpuBefore) / wall;
    const double streamCpuPercent = 100.0 * (streamThreadsCpuSeconds() - streamCpuBefore) / wall;
    uiWork.stop();
    const std::vector<double>& lateness = uiWork.lateness();
    floodThread.join();
    markedThread.join();
    receiver.stop();
    controller.disconnect();
    lamp.waitForSilence(std::chrono::milliseconds(100));
    const auto frames = lamp.frames();

    Tally markedTally;
    std::vector<double> toWire;
    size_t unmatched = 0;
    for (const Marked& call : marked) {
        markedTally.add(call.status);
        if (call.status != 204)
            continue;
        const auto after = std::lower_bound(
            frames.begin(), frames.end(), call.sent,
            [](const TestLamp::Frame& frame, Clock::time_point t) { return frame.arrived < t; });
        const auto own = std::find_if(after, frames.end(),
                                      [&](const TestLamp::Frame& f) { return showsFresh(f, call.pad); });
        if (own == frames.end())
            ++unmatched;
        else
            toWire.push_back(milliseconds(own->arrived - call.sent));
    }

    // Each frame on the wire is one successful write, in order.
    std::vector<Write> written;
    for (const Write& write : writes)
        if (write.written)
            written.push_back(write);
    const std::vector<bool> isTick = ticks(written);
    std::vector<TestLamp::Frame> tickFrames;
    const bool framesMatchWrites = frames.size() == written.size();
    for (size_t i = 0; framesMatchWrites && i < frames.size(); ++i)
        if (isTick[i])
            tickFrames.push_back(frames[i]);
    const TickFigures t = tickFigures(tickFrames, from, until);

    Tally all = flooded;
    all.merge(markedTally);
    const size_t answered204 = all.count(204), answered503 = all.count(503);
    const long lost = long(triggers.load()) - long(answered204 + answered503);

    if (json) {
        std::printf("{\"connections\":%zu,\"seconds\":%.1f,\"calls\":{", connections, seconds);
        bool first = true;
        for (const auto& [code, count] : all.byStatus) {
            std::printf("%s\"%d\":%zu", first ? "" : ",", code, count);
            first = false;
        }
        std::printf(
            "},\"answered\":%zu,\"refused\":%zu,\"timed_out\":%zu,\"triggers\":%zu,\"lost\":%ld,"
            "\"marked\":%zu,\"marked_204\":%zu,\"marked_unmatched\":%zu,"
            "\"webhook_to_wire_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"ticks\":%zu,\"rate_hz\":%.4f,\"interval_error_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"frames_match_writes\":%s,\"frames_left_out\":%zu,\"main_thread_cpu_percent\":%.1f,\"stream_"
            "threads_cpu_percent\":%.1f,"
            "\"ui_work_ms\":%.1f,\"ui_timer_lateness_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f}}\n",
            all.answered(), all.count(0), all.count(-1), triggers.load(), lost, marked.size(),
            markedTally.count(204), unmatched, percentile(toWire, 0.5), percentile(toWire, 0.99),
            percentile(toWire, 1.0), t.ticks, t.rateHz, t.errorP50, t.errorP99, t.errorMax,
            framesMatchWrites ? "true" : "false", writes.size() - written.size(), cpuPercent,
            streamCpuPercent, uiWorkMs, percentile(lateness, 0.5), percentile(lateness, 0.99),
            percentile(lateness, 1.0));
        return 0;
    }
    std::printf("webhook flood on the test lamp: %zu looping connections for %.1f s\n", connections, seconds);
    std::printf("  answers by status:");
    for (const auto& [code, count] : all.byStatus)
        if (code > 0)
            std::printf("  %d: %zu", code, count);
    std::printf("\n  refused (closed without an answer): %zu, nothing within 5 s: %zu\n", all.count(0),
                all.count(-1));
    std::printf("  triggers: %zu, answered 204 or 503: %zu, lost: %ld\n", triggers.load(),
                answered204 + answered503, lost);
    std::printf("  marked calls: %zu, answered 204: %zu, without their frame: %zu\n", marked.size(),
                markedTally.count(204), unmatched);
    std::printf("  %-34s %10s %10s %10s\n", "", "p50", "p99", "max");
    std::printf("  %-34s %10.4f %10.4f %10.4f\n", "marked webhook to wire (ms)", percentile(toWire, 0.5),
                percentile(toWire, 0.99), percentile(toWire, 1.0));
    std::printf("  %-34s %10.4f %10.4f %10.4f\n", "tick interval error (ms)", t.errorP50, t.errorP99,
                t.errorMax);
    std::printf("  ticks: %zu at %.4f Hz%s\n", t.ticks, t.rateHz,
                framesMatchWrites ? "" : " (frames and writes differ: ticks not told apart)");
    // A frame the lamp's line did not take leaves its call to be matched with a later one.
    std::printf("  frames the line did not take: %zu\n", writes.size() - written.size());
    if (uiWorkMs > 0)
        std::printf("  %-34s %10.4f %10.4f %10.4f\n", "main-thread timer lateness (ms)",
                    percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0));
    std::printf(
        "  CPU: main thread %.1f %%, stream threads %.1f %% of one core (main thread busy %.1f ms every 16 "
        "ms)\n",
        cpuPercent, streamCpuPercent, uiWorkMs);
    return 0;
}
