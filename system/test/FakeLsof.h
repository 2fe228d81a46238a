#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for lsof: a shell script that records its arguments, then runs `body`
// (for example "echo 4711; exit 0").
class FakeLsof {
public:
    explicit FakeLsof(const QString& body);

    QString path() const;
    QStringList arguments() const;

private:
    QTemporaryDir _dir;
};
