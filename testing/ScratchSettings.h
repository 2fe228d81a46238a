#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

// Points every QSettings made while it lives at a folder of its own, so tests and
// benchmarks never read or change the settings of the person who runs them. It must
// exist before the first QSettings is made. A test that starts itself again as the next
// run of the program hands its folder on in LUMDECK_SETTINGS_FOLDER.
class ScratchSettings {
public:
    ScratchSettings() {
        const QDir folder(qEnvironmentVariable("LUMDECK_SETTINGS_FOLDER", _folder.path()));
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
