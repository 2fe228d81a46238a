#pragma once

#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so the
// lamp gets its dark command on logout, on Ctrl+C and when the system stops us.
// At most one exists at a time.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> _notifier;
};
