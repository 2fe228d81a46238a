/*
 * Starts the program, waits for it to end and fills in the result step by step, so an early return
 * leaves the defaults standing.
 */
#include "system/BoundedRun.h"

#include <QProcess>

BoundedRunResult runBounded(const QString& program, const QStringList& arguments,
                            std::chrono::milliseconds bound) {
    BoundedRunResult result;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    result.started = process.waitForStarted();
    if (!result.started)
        return result;
    result.ended = process.waitForFinished(static_cast<int>(bound.count()));
    if (!result.ended) {
        process.kill();
        // Waits until the killed process is really gone, so that QProcess is not destroyed while
        // it runs.
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = process.readAllStandardOutput();
    return result;
}
