/*
 * Checks that a settings file over 1 MiB is moved aside to its own name plus ".zu-gross" and
 * replaced by a small one that still holds the token, while a file at the bound stays untouched.
 * Two tests write files into temporary folders, call trimOversizedSettings() on them and compare
 * its message and the bytes left on disk. The last test starts the built program on such a file,
 * with its home and config folders pointed at a temporary one.
 */
#include "app/OversizedSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include "testing/Wait.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

const QByteArray kToken = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
// QSettings reads a plain INI value back as a string, so the expected token is a QString rather
// than the bytes written to the file.
const QVariant kTokenValue = QString::fromLatin1(kToken);
// The form QSettings gives "@Rect(0 0 420 540)" from the file: a QRect, not text.
const QVariant kPlace = QRect(0, 0, 420, 540);

// About `bytes` of window places in one group, the way a runaway writer leaves them.
QByteArray manyPlaces(qint64 bytes) {
    QByteArray lines;
    // A line is 32 bytes (3 + 9 digits + 20), so 1 << 20 gives 32768 lines. The size is checked
    // before a line is added, so the result is whole lines and at least `bytes` long. The padded
    // numbers keep the keys distinct and the lines equally long.
    for (int i = 0; lines.size() < bytes; ++i)
        lines += "ort" + QByteArray::number(i).rightJustified(9, '0') + "=@Rect(0 0 420 540)\n";
    return lines;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The trim works on a path it is given, so it helps only if settingsFile() names the very file
// QSettings opens for this organisation and application.
TEST(OversizedSettings, AreFoundWhereQSettingsKeepsThem) {
    EXPECT_EQ(settingsFile(), QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).fileName());
}

// Each file as it lies on disk; after the trim, the keys as QSettings reads them (none:
// left out, so its default stands).
TEST(OversizedSettings, KeepWhatThisProgramWritesAndSetTheRestAside) {
    const QByteArray general = "[General]\nStreamLinkID=" + kToken + "\n";
    // The first row is cut to exactly 1048576 bytes, so the bound itself still counts as small. In
    // the last row the group with the 8 KiB header has a StreamLinkID=0 of its own: dropping the
    // header but keeping its keys would put that 0 into [General] and replace the token.
    const struct {
        const char* name;
        QByteArray contents;
        bool trimmed;
        std::map<QString, std::optional<QVariant>> keys;
    } cases[] = {
        {"at the bound", (general + manyPlaces(1 << 20)).left(1 << 20), false, {{"StreamLinkID", kTokenValue}}},
        {"a group of many keys before the token",
         "[Fenster]\n" + manyPlaces(3 << 20) + general,
         true,
         {{"StreamLinkID", kTokenValue}, {"Fenster/ort000000000", kPlace}, {"Fenster/ort000099999", std::nullopt}}},
        {"one long value beside the token",
         general + "Notiz=" + QByteArray(2 << 20, 'x') + "\nLetzter=1\n",
         true,
         {{"StreamLinkID", kTokenValue}, {"Notiz", std::nullopt}, {"Letzter", QStringLiteral("1")}}},
        {"a long group header",
         general + "[" + QByteArray(8 << 10, 'g') + "]\nStreamLinkID=0\n" + manyPlaces(2 << 20),
         true,
         {{"StreamLinkID", kTokenValue}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that no ".zu-gross" from the row before is in the way.
        const QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Korvo Lumdeck.conf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.contents);
        file.close();

        const std::optional<QString> message = trimOversizedSettings(path);
        EXPECT_EQ(message.has_value(), row.trimmed);
        if (row.trimmed) {
            EXPECT_TRUE(message->startsWith(QStringLiteral("Die Einstellungen von Korvo Lumdeck waren mit ")))
                << message->toStdString();
            EXPECT_TRUE(message->contains(path + QStringLiteral(".zu-gross"))) << message->toStdString();
            EXPECT_EQ(readAll(path + QStringLiteral(".zu-gross")), row.contents);
            EXPECT_LE(QFile(path).size(), 1 << 20);
            EXPECT_EQ(trimOversizedSettings(path), std::nullopt) << "the next start finds it small";
        } else {
            EXPECT_EQ(readAll(path), row.contents);
        }
        // Opened only after the trim, so that it parses the file as the trim left it.
        const QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(settings.status(), QSettings::NoError);
        for (const auto& [key, value] : row.keys) {
            SCOPED_TRACE(key.toStdString());
            if (value)
                EXPECT_EQ(settings.value(key), *value);
            else
                EXPECT_FALSE(settings.contains(key));
        }
    }
}

// A folder where the old file would go stops root too.
TEST(OversizedSettings, ThatCannotBeSetAsideStayAndSaySo) {
    const QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Korvo Lumdeck.conf"));
    const QByteArray contents = "[General]\nStreamLinkID=" + kToken + "\n[Fenster]\n" + manyPlaces(2 << 20);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    // The folder inside keeps the blocking folder from being empty, so it cannot be removed like
    // an empty one either.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".zu-gross/kept")));

    const std::optional<QString> message = trimOversizedSettings(path);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith(QStringLiteral("Die Einstellungen von Korvo Lumdeck sind mit 2 MB viel zu groß "
                                                   "und lassen sich nicht ersetzen")))
        << message->toStdString();
    EXPECT_TRUE(message->contains(QStringLiteral("Bitte die Datei „%1“ löschen oder verschieben").arg(path)));
    EXPECT_EQ(readAll(path), contents);
}

// The real program on a settings file of 2 MB: it trims the file before anything reads
// it, keeps the token, and its notice does not keep it from ending on SIGTERM.
TEST(OversizedSettings, AreTrimmedWhenTheProgramStarts) {
    const QTemporaryDir home;
    const QDir folder(home.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("config/Korvo")));
    const QString path = folder.filePath(QStringLiteral("config/Korvo/Korvo Lumdeck.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The token comes last, behind 2 MiB of places, so a trim that kept only the start of the file
    // would lose it.
    file.write("[Fenster]\n" + manyPlaces(2 << 20) + "[General]\nStreamLinkID=" + kToken + "\n");
    file.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMDECK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    // Waits for the trim to show on disk before SIGTERM goes out; an earlier signal could end the
    // program before it had done anything.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(path + QStringLiteral(".zu-gross")); }));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    // A process killed by the signal itself would report CrashExit, so this also shows that the
    // program handled SIGTERM and left through its event loop's normal end.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_LE(QFile(path).size(), 1 << 20);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("StreamLinkID")), kTokenValue);
}

}  // namespace
