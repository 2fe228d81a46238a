#include "system/BusyCheck.h"

#include <QProcess>

BusyCheck::BusyCheck(QString lsof, std::chrono::milliseconds bound) : _lsof(std::move(lsof)), _bound(bound) {}

PortUse BusyCheck::check(const QString& path, const QString& twinPath) const {
    QProcess lsof;
    lsof.setStandardErrorFile(QProcess::nullDevice());
    // -t prints only the IDs of processes using one of the files; -nP skips the
    // host and port name lookups.
    lsof.start(_lsof, {QStringLiteral("-nP"), QStringLiteral("-t"), path, twinPath}, QIODevice::ReadOnly);
    if (!lsof.waitForStarted())
        return PortUse::undecided;
    const bool ended = lsof.waitForFinished(static_cast<int>(_bound.count()));
    if (!ended) {
        lsof.kill();
        lsof.waitForFinished();
    }
    if (!lsof.readAllStandardOutput().isEmpty())
        return PortUse::busy;
    // lsof ends with status 1 when no process uses any of the named files.
    if (ended && lsof.exitStatus() == QProcess::NormalExit && lsof.exitCode() == 1)
        return PortUse::free;
    return PortUse::undecided;
}
