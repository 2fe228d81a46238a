#include "stream/StreamHistory.h"

void StreamHistory::add(const StreamEvent& event) {
    _events.push_front(event);
    if (_events.size() > kLength)
        _events.pop_back();
    if (event.source == StreamEvent::Source::webhook)
        _lastWebhook = std::chrono::steady_clock::now();
    Q_EMIT changed();
}

void StreamHistory::countOther() {
    ++_others;
    Q_EMIT changed();
}

std::optional<int64_t> StreamHistory::secondsSinceWebhook() const {
    if (!_lastWebhook)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - *_lastWebhook)
        .count();
}
