/*
 * Turns the state machine's steps into calls on the owner's hands, the settings and timers, and
 * feeds the results back as events. Events pass through one queue, which the outermost post
 * drains, carrying out all steps of one event before it takes the next. A procedure's outcome goes
 * to the front of that queue, while a unit found by a look joins the end. The node of a plugged or
 * found unit travels with its event to the resume step.
 */
#include "app/ConnectionKeeper.h"

#include "discovery/UdevTtys.h"

#include <QTimer>

#include <utility>

namespace {

const QString kKeep = QStringLiteral("KeepConnection");

}  // namespace

// The member order matters: _life is built from _settings and _lastRun, which are declared before
// it.
ConnectionKeeper::ConnectionKeeper(Hands hands, Attached attached, Later later)
    : _hands(std::move(hands)),
      _attached(std::move(attached)),
      _later(std::move(later)),
      _settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")),
      _life(_settings.value(kKeep, false).toBool(), _lastRun.holding()) {
    if (!_attached)
        _attached = [] { return UdevTtys().attached(); };
    if (!_later)
        _later = [this](std::chrono::milliseconds delay, std::function<void()> due) {
            // _timers is the context object, so a pending call is dropped when the keeper is
            // destroyed.
            QTimer::singleShot(delay, &_timers, std::move(due));
        };
}

void ConnectionKeeper::setKeepConnection(bool on) {
    _settings.setValue(kKeep, on);
    _settings.sync();
    post(on ? Event::keepOn : Event::keepOff);
}

void ConnectionKeeper::post(Event event) {
    post(Posted{event, {}});
}

void ConnectionKeeper::interfaceAdded(const InterfaceIdentity& interface) {
    if (_lastRun.unit() && _lastRun.unit()->sameInterface(interface))
        post(Posted{Event::heldPlugged, interface.node});
}

void ConnectionKeeper::interfaceRemoved(const InterfaceIdentity& interface) {
    // Only the open connection's own node: another unit, even one that reports the same
    // serial number, leaves the lamp alone.
    if (_life.state() == State::connected && interface.node == _open)
        post(Event::ownRemoved);
}

void ConnectionKeeper::post(Posted posted) {
    _queue.push_back(std::move(posted));
    // A post from within a step, as when a hand runs an event loop, only queues; the loop below
    // picks it up.
    if (_handling)
        return;
    _handling = true;
    while (!_queue.empty()) {
        const Posted next = std::move(_queue.front());
        _queue.pop_front();
        for (const ConnectionLife::Step& step : _life.handle(next.event))
            carryOut(step, next.node);
    }
    _handling = false;
}

void ConnectionKeeper::carryOut(const ConnectionLife::Step& step, const std::string& node) {
    using Action = ConnectionLife::Action;
    switch (step.action) {
    case Action::runProcedure:
        tell(_hands.connect());
        return;
    case Action::resume:
        tell(_hands.resume(node, _lastRun.model()));
        return;
    case Action::close:
        _open.clear();
        _hands.close();
        return;
    case Action::holdOn:
        _lastRun.setHolding(true);
        return;
    case Action::holdOff:
        _lastRun.setHolding(false);
        return;
    case Action::recordUnit:
        _lastRun.setUnit(_opened.model, _opened.unit);
        return;
    case Action::forgetUnit:
        _lastRun.setUnit(_opened.model, std::nullopt);
        return;
    case Action::showWaiting:
        _hands.show(Notice::waiting);
        return;
    case Action::showUnknown:
        _hands.show(Notice::unknownUnit);
        return;
    case Action::clearWaiting:
        _hands.show(Notice::none);
        return;
    case Action::lookForUnit:
        lookForUnit();
        return;
    case Action::retryLater: {
        // Each schedule or stop moves the round on, so at most one timer counts: with round 4
        // pending, a stop makes it 5, and the call that carries 4 posts nothing.
        const unsigned round = ++_round;
        _later(step.delay, [this, round] {
            if (round == _round)
                post(Event::timer);
        });
        return;
    }
    case Action::stopRetries:
        ++_round;
        return;
    }
}

// The outcome is the answer to the action just carried out: it goes before anything
// that happened meanwhile.
void ConnectionKeeper::tell(const Outcome& outcome) {
    _opened = outcome;
    if (outcome.connected)
        _open = outcome.node;
    const Event event = !outcome.connected ? Event::openFailed
                        : outcome.unit     ? Event::opened
                                           : Event::openedUnknown;
    // A sleep posted while the procedure ran is thus met in the connected state, which closes the
    // lamp; ahead of the outcome, the connecting state would drop it.
    _queue.push_front(Posted{event, {}});
}

void ConnectionKeeper::lookForUnit() {
    if (!_lastRun.unit())
        return;
    for (const InterfaceIdentity& interface : _attached())
        if (interface.sameInterface(*_lastRun.unit())) {
            _queue.push_back(Posted{Event::heldFound, interface.node});
            return;
        }
}
