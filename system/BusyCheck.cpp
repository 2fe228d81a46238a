#include "system/BusyCheck.h"

#include "system/BoundedRun.h"

BusyCheck::BusyCheck(QString lsof, std::chrono::milliseconds bound) : _lsof(std::move(lsof)), _bound(bound) {}

PortUse BusyCheck::check(const QString& path, const QString& twinPath) const {
    // -t prints only the IDs of processes using one of the files; -nP skips the
    // host and port name lookups.
    const BoundedRunResult lsof =
        runBounded(_lsof, {QStringLiteral("-nP"), QStringLiteral("-t"), path, twinPath}, _bound);
    if (!lsof.started)
        return PortUse::undecided;
    if (!lsof.output.isEmpty())
        return PortUse::busy;
    // lsof ends with status 1 when no process uses any of the named files.
    if (lsof.ended && lsof.exitCode == 1)
        return PortUse::free;
    return PortUse::undecided;
}
