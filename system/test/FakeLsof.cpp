/*
 * Writes an executable script into a temporary directory; on each run it saves its arguments in a
 * file beside it, replacing those of the run before.
 */
#include "system/test/FakeLsof.h"

#include <QFile>

FakeLsof::FakeLsof(const QString& body) {
    QFile script(path());
    script.open(QIODevice::WriteOnly);
    // printf repeats its format for every argument, giving each a line of its own.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n%2\n")
                     .arg(_dir.filePath(QStringLiteral("arguments")), body)
                     .toUtf8());
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString FakeLsof::path() const {
    return _dir.filePath(QStringLiteral("lsof"));
}

QStringList FakeLsof::arguments() const {
    QFile recorded(_dir.filePath(QStringLiteral("arguments")));
    if (!recorded.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
