#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

// Calls that the stream threads leave for the main thread. They wait in a list of our own
// and Qt is only asked to wake the main thread, once for all that came meanwhile: so the
// hand-over is ordered by a lock that every checker sees, and a flood of calls wakes the
// main thread once, not once for each. After the main thread has run them, what comes
// within a short while is gathered and run together at its end, so that a flood wakes it
// a few times a second and not once for each call; a call after a quiet time runs at
// once. Made and destroyed on the main thread; calls still waiting then are dropped.
class MainThreadCalls : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // From any thread but the output thread.
    void post(std::function<void()> call);

private:
    Q_INVOKABLE void run();
    void gathered();

    std::mutex _mutex;
    std::vector<std::function<void()>> _calls;
    bool _woken = false;  // a run is due, or calls are being gathered
};
