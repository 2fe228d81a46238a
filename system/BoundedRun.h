#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// What a helper program said within its time.
struct BoundedRunResult {
    bool started = false;
    // False when it was killed at the bound.
    bool ended = false;
    // Only for a program that ended by itself; -1 when it crashed.
    int exitCode = -1;
    // What it wrote to its standard output, also when it was killed.
    QByteArray output;
};

// Runs a helper program of the system and waits for it at most `bound`; past that it is
// killed, so a program that hangs never freezes the window for long. Its error output
// is thrown away.
BoundedRunResult runBounded(const QString& program, const QStringList& arguments,
                            std::chrono::milliseconds bound);
