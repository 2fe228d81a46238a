#pragma once

#include "discovery/PortList.h"
#include "discovery/Ports.h"
#include "discovery/UdevTtys.h"
#include "stream/ConnectStream.h"

#include <QDBusConnection>
#include <QString>

// The folder beside the executable that holds what the program carries: the guide,
// and the desk graphics project when it is installed. `<bin>/../share/korvo-lumdeck`,
// which the build tree mirrors.
QString resourceFolder();

// What the shell reaches outside the program. The defaults are the real system;
// tests put fakes in their place.
struct Surroundings {
    PortList::Scan ports = ::ports;
    QString lsof = QStringLiteral("/usr/bin/lsof");
    // Asked whether the desktop has a program for PDF files; a bare name is looked up on PATH.
    QString xdgMime = QStringLiteral("xdg-mime");
    QString resources = resourceFolder();
    std::function<QDBusConnection()> systemBus = [] { return QDBusConnection::systemBus(); };
    // The USB serial interfaces attached now, and the one behind a node.
    std::function<std::vector<InterfaceIdentity>()> interfaces = [] { return UdevTtys().attached(); };
    std::function<std::optional<InterfaceIdentity>(std::string_view)> interfaceAt = ::interfaceAt;
    StreamPorts streamPorts;
};
