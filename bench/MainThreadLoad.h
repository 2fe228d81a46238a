#pragma once

#include "bench/Statistics.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

// Work on the main thread as the desk does it while pads are lit: every 16 ms a timer
// spends a given time busy, as painting would. It keeps its own lateness: how long after
// each 16 ms deadline it came.
class MainThreadLoad {
public:
    explicit MainThreadLoad(std::chrono::microseconds work) : _work(work) {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start() {
        if (_work.count() <= 0)
            return;
        _next = Clock::now() + kFrame;
        arm();
    }
    void stop() { _timer.stop(); }

    // In milliseconds, one per tick.
    const std::vector<double>& lateness() const { return _lateness; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr std::chrono::milliseconds kEarly{1};

    // Qt's timers count whole milliseconds: armed a millisecond early, the timer then
    // waits for its deadline itself, so that its lateness is the main thread's and not
    // the rounding's.
    void arm() {
        const auto ahead = std::chrono::floor<std::chrono::milliseconds>(_next - Clock::now()) - kEarly;
        _timer.start(std::max(ahead, std::chrono::milliseconds(0)));
    }

    void tick() {
        while (Clock::now() < _next) {
        }
        _lateness.push_back(milliseconds(Clock::now() - _next));
        const auto until = Clock::now() + _work;
        while (Clock::now() < until) {
        }
        // The next frame after the one just drawn; a frame that is over is not drawn.
        do
            _next += kFrame;
        while (_next <= Clock::now());
        arm();
    }

    const std::chrono::microseconds _work;
    QTimer _timer;
    Clock::time_point _next;
    std::vector<double> _lateness;
};
