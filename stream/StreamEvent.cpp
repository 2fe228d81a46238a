/*
 * Turns one history entry into the German line the user reads: local time, source, then either the
 * unknown-link note or the pad with its outcome.
 */
#include "stream/StreamEvent.h"

#include <QDateTime>

namespace {

QString sourceText(StreamEvent::Source source) {
    switch (source) {
    case StreamEvent::Source::preview:
        return QStringLiteral("TikFinity-Test");
    case StreamEvent::Source::test:
        return QStringLiteral("Test");
    case StreamEvent::Source::webhook:
        break;
    }
    return QStringLiteral("Webhook");
}

}  // namespace

QString StreamEvent::text(const QStringList& titles) const {
    QString line = QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss")) +
                   QStringLiteral(" · ") + sourceText(source);
    if (kind == Kind::unknownLink)
        return line + QStringLiteral(" · unbekannter Link");
    // Pads count from 1 and the list from 0, so pad 3 reads index 2; value() gives an empty title
    // when the list is too short.
    const QString title = titles.value(pad - 1);
    // The pad number goes in first: it holds no % sign, and the title, inserted last, is not
    // searched for placeholders again.
    line += QStringLiteral(" · Lichtfeld %1 „%2“ · ").arg(pad).arg(title);
    switch (kind) {
    case Kind::played:
        line += QStringLiteral("gespielt");
        if (masterOff)
            line += QStringLiteral(" · Gesamthelligkeit aus");
        break;
    case Kind::heldBack:
        // The stream gate holds back only the pad that is still running.
        line += QStringLiteral("zurückgehalten („%1“ läuft noch)").arg(title);
        break;
    case Kind::notConnected:
        line += QStringLiteral("Lampe nicht verbunden");
        break;
    case Kind::unknownLink:
        break;
    }
    return line;
}
