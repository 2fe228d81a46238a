#pragma once

#include <QStringList>

// The nine pad titles in pad order, as the desk hands them to the Connect Stream window.
inline const QStringList padTitles{
    QStringLiteral("Blaulicht"),
    QStringLiteral("Geschenk 1 Coin"),
    QStringLiteral("Geschenk 2–99 Coins"),
    QStringLiteral("Geschenk 100+ Coins"),
    QStringLiteral("Special"),
    QStringLiteral("Ankündigung"),
    QStringLiteral("Finale"),
    QStringLiteral("Strobo · 1 Sekunde"),
    QStringLiteral("ALLES AUS"),
};
