#pragma once

#include "dmx/StreamOutcome.h"
#include "stream/StreamEvent.h"
#include "stream/WebhookCall.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <optional>

// What came in on the stream inputs since the program started: the last 200 events,
// newest first, kept in memory only, a count of the other requests, and when a webhook
// link was last called from outside. The shell keeps it from one desk to the next. Lives
// on the main thread.
class StreamHistory : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kLength = 200;

    using QObject::QObject;

    void add(const StreamEvent& event);
    // A request to the webhook port that is no link at all.
    void countOther();
    // What a stream trigger of `pad` came to, now.
    void record(StreamEvent::Source source, int32_t pad, StreamOutcome outcome);
    // A call the webhook receiver answered; `fromTest` when it was "Testlicht"'s own.
    void record(const WebhookCall& call, bool fromTest);

    const std::deque<StreamEvent>& events() const { return _events; }
    int others() const { return _others; }
    // Seconds since the last call of a webhook link from outside; none before the first.
    std::optional<int64_t> secondsSinceWebhook() const;

Q_SIGNALS:
    void changed();

private:
    std::deque<StreamEvent> _events;
    int _others = 0;
    std::optional<std::chrono::steady_clock::time_point> _lastWebhook;
};
