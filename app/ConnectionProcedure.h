#pragma once

#include "system/BusyCheck.h"

#include <QString>

class ConnectionSteps;

// The connect button: disconnects a connected lamp; otherwise makes sure the port
// chosen in the pop-up is still the one plugged in, that its device files exist and
// that no other program holds them, and only then asks the controller to open it.
// Every outcome reaches the user through the panel's status line.
class ConnectionProcedure {
public:
    ConnectionProcedure(ConnectionSteps& steps, BusyCheck busyCheck);

    void run();

    // The dial-in device of the same serial port. Linux has none: a path without
    // "/dev/cu." is its own twin.
    static QString twinPath(QString path);

private:
    void stopWith(const QString& hint);

    ConnectionSteps& _steps;
    BusyCheck _busyCheck;
};
