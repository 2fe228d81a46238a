/*
 * Runs one press of the connect button as a chain of checks, where a failed check ends the run and
 * only a port that passes them all is opened. Ports, hints and the connection itself are reached
 * through ConnectionSteps, while BusyCheck answers whether the port is in use.
 */
#include "app/ConnectionProcedure.h"

#include "app/ConnectionSteps.h"

#include <QFileInfo>

ConnectionProcedure::ConnectionProcedure(ConnectionSteps& steps, BusyCheck busyCheck)
    : _steps(steps), _busyCheck(std::move(busyCheck)) {}

// Replaces within its own copy: "/dev/cu.usbserial-1" becomes "/dev/tty.usbserial-1".
QString ConnectionProcedure::twinPath(QString path) {
    return path.replace(QStringLiteral("/dev/cu."), QStringLiteral("/dev/tty."));
}

void ConnectionProcedure::run() {
    if (_steps.connected()) {
        _steps.closeConnection();
        _steps.update();
        return;
    }

    // Read before the rescan, which may move the selection; going from none to a port counts as a
    // change too.
    const std::optional<QString> before = _steps.selectedPath();
    _steps.refreshPorts();
    const std::optional<QString> path = _steps.selectedPath();
    if (!path)
        return;  // the rescan has set the port hint
    if (path != before) {
        // The user gets to see the new selection before anything is opened.
        stopWith(
            QStringLiteral("Die Kabelauswahl hat sich geändert. Anschluss prüfen und erneut verbinden."));
        return;
    }

    const QString twin = twinPath(*path);
    if (!QFileInfo::exists(*path) || !QFileInfo::exists(twin)) {
        _steps.refreshPorts();
        stopWith(
            QStringLiteral("Kabelanschluss nicht verfügbar. Kabel neu einstecken und erneut verbinden."));
        return;
    }

    switch (_busyCheck.check(*path, twin)) {
    case PortUse::busy:
        stopWith(
            QStringLiteral("Kabel belegt. In QLC+ oder der anderen App freigeben und erneut verbinden."));
        return;
    case PortUse::undecided:
        stopWith(
            QStringLiteral("Kabel konnte nicht geprüft werden. Kabel neu einstecken und erneut verbinden."));
        return;
    case PortUse::free:
        break;
    }

    // Cleared before opening, so that a hint set while opening is not wiped.
    _steps.setConnectionHint(std::nullopt);
    _steps.open(*path);
    _steps.update();
}

void ConnectionProcedure::stopWith(const QString& hint) {
    _steps.setConnectionHint(hint);
    _steps.update();
}
