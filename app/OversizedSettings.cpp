#include "app/OversizedSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Far beyond what this program writes, and what the kept part stays well below.
constexpr qint64 kLargest = 1 << 20;
constexpr qint64 kKept = kLargest / 2;
// No line this program writes comes near these: a window's place, a token, a flag.
constexpr qint64 kLongestLine = 4 << 10;
constexpr qint64 kGroupKept = 64 << 10;

const QString kAside = QStringLiteral(".zu-gross");

QString megabytes(qint64 size) {
    return QString::number(double(size) / (1 << 20), 'f', 0);
}

// Hands each line of the file to `take`: the whole line, or the first kLongestLine
// bytes of one longer than that, and whether it was. Read in large blocks, since a file
// this size may hold millions of lines.
bool forEachLine(QFile& file, const std::function<void(const QByteArray&, bool)>& take) {
    QByteArray block(1 << 20, Qt::Uninitialized);
    QByteArray line;
    bool tooLong = false;
    qint64 got = 0;
    while ((got = file.read(block.data(), block.size())) > 0) {
        for (qint64 from = 0; from < got;) {
            const char* start = block.constData() + from;
            const auto* newline = static_cast<const char*>(std::memchr(start, '\n', size_t(got - from)));
            const qint64 length = newline ? newline - start + 1 : got - from;
            const qint64 room = kLongestLine - line.size();
            if (!tooLong)
                line.append(start, std::min(length, room));
            tooLong = tooLong || length > room;
            from += length;
            if (newline) {
                take(line, tooLong);
                line.clear();
                tooLong = false;
            }
        }
    }
    if (!line.isEmpty() || tooLong)
        take(line, tooLong);
    return got == 0;
}

bool isHeader(const QByteArray& line) {
    const auto first = std::find_if_not(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
    return first != line.end() && *first == '[';
}

// The lines to keep: every group header that keeps a line, and each short line while
// its group and the whole stay within their bounds. What is left out reads as its
// default.
std::optional<QByteArray> keptLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray kept;
    QByteArray header;
    qint64 group = 0;
    bool groupKept = true;
    const bool read = forEachLine(file, [&](const QByteArray& line, bool tooLong) {
        if (isHeader(line)) {
            // A header too long to keep drops its whole group, whose keys would
            // otherwise land in the group before it.
            header = line;
            group = 0;
            groupKept = !tooLong;
            return;
        }
        if (!groupKept || tooLong || group + line.size() > kGroupKept ||
            kept.size() + header.size() + line.size() > kKept)
            return;
        kept += header;
        header.clear();
        kept += line;
        group += line.size();
    });
    if (!read)
        return std::nullopt;
    return kept;
}

}  // namespace

std::optional<QString> settingsFile() {
    // Constructing a QSettings for the program's own name would read the file already.
    const QFileInfo other(QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck · Pfad")).fileName());
    if (other.suffix() != QStringLiteral("conf"))
        return std::nullopt;
    return other.dir().filePath(QStringLiteral("Korvo Lumdeck.conf"));
}

std::optional<QString> trimOversizedSettings(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= kLargest)
        return std::nullopt;
    const QString size = megabytes(info.size());
    const QString aside = path + kAside;
    const auto notReplaced = [&](const QString& why) {
        return QStringLiteral("Die Einstellungen von Korvo Lumdeck sind mit %1 MB viel zu groß und lassen sich "
                              "nicht ersetzen (%2). Jedes Speichern kann das Programm lange anhalten. Bitte die "
                              "Datei „%3“ löschen oder verschieben und Korvo Lumdeck neu starten.")
            .arg(size, why, path);
    };

    const std::optional<QByteArray> kept = keptLines(path);
    if (!kept)
        return notReplaced(QStringLiteral("nicht lesbar"));
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        return notReplaced(QStringLiteral("„%1“ lässt sich nicht anlegen").arg(aside));
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(*kept) != kept->size() ||
        !replacement.commit()) {
        // Without a file all settings read as their defaults, which is still a start.
        return QStringLiteral("Die Einstellungen von Korvo Lumdeck waren mit %1 MB viel zu groß. Korvo Lumdeck "
                              "beginnt mit den Anfangswerten (%2). Die alte Datei liegt unter „%3“.")
            .arg(size, replacement.errorString(), aside);
    }
    return QStringLiteral("Die Einstellungen von Korvo Lumdeck waren mit %1 MB viel zu groß und hätten das "
                          "Programm bei jedem Speichern lange angehalten. Übernommen ist, was sich lesen ließ; "
                          "alles andere steht wieder auf dem Anfangswert. Die alte Datei liegt unter „%2“.")
        .arg(size, aside);
}
