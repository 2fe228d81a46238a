#include "stream/MainThreadCalls.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

// Short beside what a person notices, long beside the calls of a flood.
constexpr std::chrono::milliseconds kGathering(10);

}  // namespace

void MainThreadCalls::post(std::function<void()> call) {
    {
        const std::lock_guard lock(_mutex);
        _calls.push_back(std::move(call));
        if (std::exchange(_woken, true))
            return;
    }
    // By name, so that Qt carries nothing of ours across threads.
    QMetaObject::invokeMethod(this, "run", Qt::QueuedConnection);
}

void MainThreadCalls::run() {
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(_mutex);
        calls.swap(_calls);
    }
    QTimer::singleShot(kGathering, this, &MainThreadCalls::gathered);
    for (const std::function<void()>& call : calls)
        call();
}

void MainThreadCalls::gathered() {
    {
        const std::lock_guard lock(_mutex);
        if (_calls.empty()) {
            _woken = false;
            return;
        }
    }
    run();
}
