#pragma once

#include <QString>

#include <chrono>

enum class PortUse { free, busy, undecided };

// Asks the system's lsof whether any process holds a serial device open. Only an
// answer that lsof gives plainly counts; everything else is undecided, never free.
class BusyCheck {
public:
    // lsof can block for minutes on an unreachable network mount; past `bound` it is
    // killed and the answer is undecided, so the window never freezes for long.
    explicit BusyCheck(QString lsof = QStringLiteral("/usr/bin/lsof"),
                       std::chrono::milliseconds bound = std::chrono::seconds(5));

    PortUse check(const QString& path, const QString& twinPath) const;

private:
    QString _lsof;
    std::chrono::milliseconds _bound;
};
