#pragma once

#include "system/RealtimeRequest.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <chrono>
#include <thread>

#include <sched.h>
#include <sys/types.h>

// How the benchmarks schedule their threads: as the program schedules its output thread.

// The thread's real-time priority, 0 when it runs at normal priority.
inline int realtimePriority(pid_t thread) {
    sched_param parameters{};
    if (sched_getparam(thread, &parameters) != 0)
        return 0;
    return parameters.sched_priority;
}

// Asks as the program asks and waits a little for RealtimeKit's answer; the
// priority the thread got.
inline int askForRealtime(pid_t thread) {
    const RealtimeRequest request(QDBusConnection::systemBus(), thread);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (realtimePriority(thread) == 0 && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return realtimePriority(thread);
}
