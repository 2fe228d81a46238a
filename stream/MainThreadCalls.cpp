#include "stream/MainThreadCalls.h"

#include <QMetaObject>

#include <utility>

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
        _woken = false;
    }
    for (const std::function<void()>& call : calls)
        call();
}
