/*
 * Works out the next state and the owner's steps from the current state and one event. The option
 * and a quit are dealt with ahead of the state switch; an event that a state does not name changes
 * nothing and gives an empty list. Beside the option, three fields outlive a state: whether the
 * unit can be recognised, which look of the retry schedule is next, and whether a schedule has
 * already run. The state is set before the steps are returned, so events caused by those steps
 * meet the new state.
 */
#include "app/ConnectionLife.h"

using State = ConnectionLife::State;
using Event = ConnectionLife::Event;
using Action = ConnectionLife::Action;
using Steps = ConnectionLife::Steps;

// A held last run starts in waiting with no look due; the launched event brings the first one.
ConnectionLife::ConnectionLife(bool keep, bool holding)
    : _state(holding ? State::waiting : State::idle), _keep(keep), _known(holding), _retry(kRetries.size()) {}

Steps ConnectionLife::handle(Event event) {
    // The option is the user's at any time; what it changes depends on the state.
    if (event == Event::keepOn || event == Event::keepOff) {
        const bool was = _keep;
        _keep = event == Event::keepOn;
        // In other states the new value is only stored, to be read when the connection is lost,
        // woken or retried.
        if (_state != State::waiting || was == _keep)
            return {};
        if (!_keep) {
            _retry = kRetries.size();
            return {{Action::stopRetries}, {Action::clearWaiting}};
        }
        Steps steps = waitingText();
        if (_known)
            steps.push_back({Action::lookForUnit});
        return steps;
    }
    // A second quit falls through to the quitting case and gives nothing, so the lamp is closed
    // once.
    if (event == Event::quit && _state != State::quitting) {
        const bool open = _state == State::connected;
        _state = State::quitting;
        _retry = kRetries.size();
        if (open)
            return {{Action::stopRetries}, {Action::close}};
        return {{Action::stopRetries}};
    }

    switch (_state) {
    case State::idle:
        if (event == Event::connectPressed) {
            _state = State::connecting;
            return {{Action::runProcedure}};
        }
        return {};

    case State::connecting:
        switch (event) {
        case Event::opened:
            _state = State::connected;
            _known = true;
            _retried = false;
            // The unit goes before the holding, so that the holding switched on is for the unit
            // just opened.
            return {{Action::recordUnit}, {Action::holdOn}};
        case Event::openedUnknown:
            _state = State::connected;
            _known = false;
            _retried = false;
            return {{Action::forgetUnit}, {Action::holdOn}};
        case Event::openFailed:
            _state = State::idle;
            return {};
        default:
            return {};
        }

    case State::connected:
        switch (event) {
        case Event::trennen:
        case Event::deskClosed:
            _state = State::idle;
            return {{Action::close}, {Action::holdOff}};
        case Event::ownRemoved:
            // Without the option the failed write tells it, with the output's own words.
            return _keep ? lose() : Steps{};
        // When ownRemoved was heeded first, the state is already waiting, which ignores this
        // event, so the desk is closed once.
        case Event::writeFailed:
            return lose();
        case Event::sleep:
            _state = State::sleeping;
            return {{Action::close}};
        default:
            return {};
        }

    case State::resuming:
        switch (event) {
        case Event::opened:
        case Event::openedUnknown:
            _state = State::connected;
            _retry = kRetries.size();
            _retried = false;
            // A unit that cannot be read now, as when its contact bounces, is still the one
            // it was recognised as when the attempt began: what is known stays.
            if (event == Event::opened || !_known) {
                _known = event == Event::opened;
                return {{Action::stopRetries}, {_known ? Action::recordUnit : Action::forgetUnit}, {Action::holdOn}};
            }
            return {{Action::stopRetries}, {Action::holdOn}};
        // A new schedule starts only with the option on, no look still due and _retried false.
        // After the look at 1 s, for example, _retry is 1, so a failed attempt returns nothing and
        // the timer already asked for goes on to the look at 3 s.
        case Event::openFailed:
            _state = State::waiting;
            // The procedure's reason stays on the screen.
            if (!_keep || _retry < kRetries.size() || _retried)
                return {};
            return startRetries();
        default:
            return {};
        }

    case State::waiting:
        switch (event) {
        case Event::launched:
            return _keep && _known ? Steps{{Action::lookForUnit}} : Steps{};
        case Event::connectPressed:
            // Resuming, not connecting: when the user's attempt fails, the connection is still
            // held and the state goes back to waiting.
            _state = State::resuming;
            return {{Action::runProcedure}};
        case Event::trennen:
            _state = State::idle;
            _retry = kRetries.size();
            return {{Action::stopRetries}, {Action::clearWaiting}, {Action::holdOff}};
        case Event::heldPlugged:
            // A fresh plug-in allows a fresh schedule if the attempt fails. A unit merely found
            // does not, or one that stays attached but cannot be opened would be tried without
            // end.
            _retried = false;
            [[fallthrough]];
        case Event::heldFound:
            if (!_keep || !_known)
                return {};
            _state = State::resuming;
            return {{Action::resume}};
        case Event::sleep:
            _state = State::sleeping;
            _retry = kRetries.size();
            return {{Action::stopRetries}};
        case Event::timer:
            return nextRetry();
        default:
            return {};
        }

    case State::sleeping:
        switch (event) {
        case Event::trennen:
            _state = State::idle;
            // The lamp is already disconnected in this state, so only the holding is left to end.
            return {{Action::holdOff}};
        case Event::wake: {
            _state = State::waiting;
            if (!_keep || !_known)
                return {};
            Steps steps = waitingText();
            // Add events during the sleep were ignored, so the schedule has to find a unit that
            // came back meanwhile; its first look is after 1 s.
            for (const auto& step : startRetries())
                steps.push_back(step);
            return steps;
        }
        default:
            return {};
        }

    case State::quitting:
        return {};
    }
    return {};
}

// Starts no schedule of looks: with the option on, an add event of the unit leads to the next
// attempt. With it off, the close is all that is asked for.
Steps ConnectionLife::lose() {
    _state = State::waiting;
    Steps steps{{Action::close}};
    if (_keep)
        for (const auto& step : waitingText())
            steps.push_back(step);
    return steps;
}

Steps ConnectionLife::startRetries() {
    _retried = true;
    _retry = 0;
    return {{Action::retryLater, kRetries.front()}};
}

Steps ConnectionLife::nextRetry() {
    if (_retry >= kRetries.size() || !_keep)
        return {};
    // Delays are differences between the times in kRetries: the first timer takes index 0 and asks
    // for the next in 3 - 1 = 2 s, then come 4, 8 and 15 s. The fifth leaves _retry at 5, so it
    // only looks.
    const size_t due = _retry++;
    Steps steps{{Action::lookForUnit}};
    if (_retry < kRetries.size())
        steps.insert(steps.begin(), {Action::retryLater, kRetries[_retry] - kRetries[due]});
    return steps;
}

Steps ConnectionLife::waitingText() const {
    return {{_known ? Action::showWaiting : Action::showUnknown}};
}

std::string_view ConnectionLife::name(State state) {
    switch (state) {
    case State::idle: return "idle";
    case State::connecting: return "connecting";
    case State::connected: return "connected";
    case State::resuming: return "resuming";
    case State::waiting: return "waiting";
    case State::sleeping: return "sleeping";
    case State::quitting: return "quitting";
    }
    // Reached only by a value outside the enumerators; without a default, the compiler can warn of
    // one left out above.
    return "?";
}

std::string_view ConnectionLife::name(Event event) {
    switch (event) {
    case Event::launched: return "launched";
    case Event::keepOn: return "keepOn";
    case Event::keepOff: return "keepOff";
    case Event::connectPressed: return "connectPressed";
    case Event::trennen: return "trennen";
    case Event::deskClosed: return "deskClosed";
    case Event::quit: return "quit";
    case Event::heldPlugged: return "heldPlugged";
    case Event::heldFound: return "heldFound";
    case Event::ownRemoved: return "ownRemoved";
    case Event::writeFailed: return "writeFailed";
    case Event::sleep: return "sleep";
    case Event::wake: return "wake";
    case Event::timer: return "timer";
    case Event::opened: return "opened";
    case Event::openedUnknown: return "openedUnknown";
    case Event::openFailed: return "openFailed";
    }
    return "?";
}

std::string_view ConnectionLife::name(Action action) {
    switch (action) {
    case Action::runProcedure: return "runProcedure";
    case Action::resume: return "resume";
    case Action::close: return "close";
    case Action::holdOn: return "holdOn";
    case Action::holdOff: return "holdOff";
    case Action::recordUnit: return "recordUnit";
    case Action::forgetUnit: return "forgetUnit";
    case Action::showWaiting: return "showWaiting";
    case Action::showUnknown: return "showUnknown";
    case Action::clearWaiting: return "clearWaiting";
    case Action::lookForUnit: return "lookForUnit";
    case Action::retryLater: return "retryLater";
    case Action::stopRetries: return "stopRetries";
    }
    return "?";
}
