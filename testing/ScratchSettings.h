#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

// Points every QSettings made while it lives at a folder of its own, so tests and
// benchmarks never read or change the settings of the person who runs them. It must
// exist before the first QSettings is made.
class ScratchSettings {
public:
    ScratchSettings() {
        const QDir folder(_folder.path());
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, folder.filePath(QStringLiteral("user")));
            QSettings::setPath(format, QSettings::SystemScope, folder.filePath(QStringLiteral("system")));
        }
    }

    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

private:
    QTemporaryDir _folder;
};
