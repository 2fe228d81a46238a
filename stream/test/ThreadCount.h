/*
 * Finds the threads of a process on Linux through /proc, which keeps one directory per thread.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// How many threads of this process carry the name.
inline qsizetype threadsNamed(const QByteArray& name) {
    qsizetype count = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread gone since the listing fails to open and is not counted; trimmed() drops the
        // newline after the name.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}
