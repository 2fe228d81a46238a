/*
 * Filters the guide's Markdown for one build and checks its quotes against program sources,
 * working on strings alone and keeping no state between calls. The guide writer passes the quotes
 * of the whole source to the check first, so parts meant for the other build are checked too; only
 * then does it drop those parts and fill in the package name.
 */
#include "resources/GuideText.h"

#include <QRegularExpression>

namespace {

const QString kDeskBegin = QStringLiteral("<!-- Pult -->");
const QString kDeskEnd = QStringLiteral("<!-- /Pult -->");
const QString kPanelBegin = QStringLiteral("<!-- ohne Pult -->");
const QString kPanelEnd = QStringLiteral("<!-- /ohne Pult -->");
const QChar kOpen(u'„');
const QChar kClose(u'“');
const QChar kEllipsis(u'…');
const QString kPackageFile = QStringLiteral("@PAKETDATEI@");

// The parts around an ellipsis are looked up one by one, so neither their order nor their
// closeness in the sources counts.
bool standsIn(const QString& quote, const QString& sources) {
    if (sources.contains(quote))
        return true;
    if (!quote.contains(kEllipsis))
        return false;
    for (const QString& part : quote.split(kEllipsis, Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && !sources.contains(trimmed))
            return false;
    }
    return true;
}

}  // namespace

std::optional<QString> guideForBuild(const QString& markdown, bool desk) {
    QStringList kept;
    std::optional<bool> partForDesk;  // none outside a part
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        const QString marker = line.trimmed();
        if (marker == kDeskBegin || marker == kPanelBegin) {
            if (partForDesk)
                return std::nullopt;
            partForDesk = marker == kDeskBegin;
        } else if (marker == kDeskEnd || marker == kPanelEnd) {
            // An empty optional differs from both true and false, so an end marker without a
            // beginning fails here just as one of the other kind does.
            if (partForDesk != (marker == kDeskEnd))
                return std::nullopt;
            partForDesk.reset();
        } else if (!partForDesk || *partForDesk == desk) {
            kept << line;
        }
    }
    if (partForDesk)
        return std::nullopt;
    return kept.join(QLatin1Char('\n'));
}

QStringList quotedTexts(const QString& markdown) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList quotes;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        if (markdown[i] == kOpen) {
            // For „a „b“ c“ the depth runs 1, 2, 1, 0: start is set once and one text, a „b“ c,
            // comes out.
            if (depth++ == 0)
                start = i + 1;
        } else if (markdown[i] == kClose && depth > 0) {
            if (--depth == 0)
                quotes << markdown.mid(start, i - start).replace(space, QStringLiteral(" "));
        }
    }
    return quotes;
}

QStringList unknownQuotes(const QStringList& quotes, const QString& sources) {
    // Closing quote, line break, indent and opening quote go together, so "ab" above "cd" is
    // searched as "abcd".
    static const QRegularExpression continuedLiteral(QStringLiteral("\"[ \\t]*\\n\\s*\""));
    const QString joined = QString(sources).remove(continuedLiteral);
    QStringList unknown;
    for (const QString& quote : quotes)
        if (!standsIn(quote, joined) && !unknown.contains(quote))
            unknown << quote;
    return unknown;
}

std::optional<QString> withPackageFile(const QString& markdown, const QString& packageFile) {
    if (!markdown.contains(kPackageFile))
        return markdown;
    // An empty name counts as none given, but only once the placeholder is found.
    if (packageFile.isEmpty())
        return std::nullopt;
    return QString(markdown).replace(kPackageFile, packageFile);
}
