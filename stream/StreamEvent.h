#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// One line of the stream history: a call of a webhook link or a TikFinity test, and
// what came of it on the lamp.
struct StreamEvent {
    enum class Source : uint8_t { webhook, preview, test };
    enum class Kind : uint8_t { played, heldBack, notConnected, unknownLink };

    // When it came, in milliseconds since the epoch: the clock read costs next to nothing
    // under a flood, and the local time is worked out only for a line that shows.
    qint64 at = 0;
    Source source = Source::webhook;
    Kind kind = Kind::played;
    int32_t pad = 0;         // 1 to 9; 0 for an unknown link
    bool masterOff = false;  // played while the master level was 0

    // The line as the user reads it; `titles` are the pad titles, pad 1 first.
    QString text(const QStringList& titles) const;

    friend bool operator==(const StreamEvent&, const StreamEvent&) = default;
};
