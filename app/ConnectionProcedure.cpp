#include "app/ConnectionProcedure.h"

#include "app/Panel.h"

#include <QFile>
#include <QFileInfo>

ConnectionProcedure::ConnectionProcedure(Panel& panel, BusyCheck busyCheck)
    : _panel(panel), _busyCheck(std::move(busyCheck)) {}

QString ConnectionProcedure::twinPath(QString path) {
    return path.replace(QStringLiteral("/dev/cu."), QStringLiteral("/dev/tty."));
}

void ConnectionProcedure::run() {
    if (_panel.controller().connected()) {
        _panel.stopDesk();
        _panel.update();
        return;
    }

    const std::optional<QString> before = _panel.selectedPath();
    _panel.refreshPorts();
    const std::optional<QString> path = _panel.selectedPath();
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
        _panel.refreshPorts();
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

    _panel.setConnectionHint(std::nullopt);
    if (_panel.deskMode())
        _panel.prepareController();
    _panel.controller().connect(QFile::encodeName(*path).toStdString());
    if (_panel.deskMode() && _panel.controller().connected())
        _panel.startDesk();
    _panel.update();
}

void ConnectionProcedure::stopWith(const QString& hint) {
    _panel.setConnectionHint(hint);
    _panel.update();
}
