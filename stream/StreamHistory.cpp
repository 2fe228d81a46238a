/*
 * Records what the stream inputs report. Both record() forms build events and pass them to add(),
 * while requests that are no link only raise a counter. Either way changed() is sent after the
 * data is updated, so a directly connected slot reads the new state.
 */
#include "stream/StreamHistory.h"

#include <QDateTime>

namespace {

StreamEvent::Kind kindOf(StreamOutcome outcome) {
    switch (outcome.kind) {
    case StreamOutcome::Kind::played:
        return StreamEvent::Kind::played;
    case StreamOutcome::Kind::heldBack:
        return StreamEvent::Kind::heldBack;
    case StreamOutcome::Kind::refused:
        break;
    }
    return StreamEvent::Kind::notConnected;
}

}  // namespace

void StreamHistory::add(const StreamEvent& event) {
    _events.push_front(event);
    // One event comes in at a time, so dropping one keeps the limit: the 201st pushes out the
    // oldest.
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
    // Cut to whole seconds: 1999 ms gives 1. The steady clock keeps the count right when the
    // system time is set.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - *_lastWebhook)
        .count();
}

void StreamHistory::record(StreamEvent::Source source, int32_t pad, StreamOutcome outcome) {
    // A refused or held-back trigger keeps masterOff false even at level 0.
    add({QDateTime::currentMSecsSinceEpoch(), source, kindOf(outcome), pad,
         outcome.kind == StreamOutcome::Kind::played && outcome.level == 0});
}

void StreamHistory::record(const WebhookCall& call, bool fromTest) {
    switch (call.kind) {
    case WebhookCall::Kind::trigger:
        record(fromTest ? StreamEvent::Source::test : StreamEvent::Source::webhook, call.pad, call.outcome);
        return;
    case WebhookCall::Kind::unknownLink:
        add({QDateTime::currentMSecsSinceEpoch(), StreamEvent::Source::webhook,
             StreamEvent::Kind::unknownLink, 0, false});
        return;
    case WebhookCall::Kind::other:
        countOther();
        return;
    }
}
