#include "stream/LinkToken.h"

#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <array>

namespace {

const QString kKey = QStringLiteral("StreamLinkID");
constexpr qsizetype kLength = 36;
constexpr std::array<qsizetype, 4> kDashes{8, 13, 18, 23};

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

// QUuid::fromString would also take braces and other spellings, which the links must
// never carry, so the form is checked character by character.
bool isLinkToken(const QString& text) {
    if (text.size() != kLength)
        return false;
    for (qsizetype i = 0; i < kLength; ++i) {
        const bool dash = std::find(kDashes.begin(), kDashes.end(), i) != kDashes.end();
        if (dash ? text[i] != u'-' : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

LinkToken linkToken() {
    // Only the main thread makes Connect Stream, and with it the links.
    static QString unstored;
    QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
    const QString stored = settings.value(kKey).toString();
    // After a write that failed on a full disk, Qt hands the value to every later
    // QSettings of this run, so the token that failed is no proof that the file holds it.
    if (isLinkToken(stored) && stored != unstored) {
        unstored.clear();
        return {stored, true};
    }
    const QString token =
        unstored.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : unstored;
    settings.setValue(kKey, token);
    // Written now, so a crash right after cannot hand out links that die with it.
    settings.sync();
    // A file that could be read but not parsed reports a format error, which sticks
    // although the write went through; only an access error means it did not.
    const bool written = settings.status() != QSettings::AccessError;
    unstored = written ? QString() : token;
    return {token, written};
}
