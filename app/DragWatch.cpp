/*
 * The caller keeps the state, feeds in one event at a time and carries out the returned action,
 * usually a wait that ends in another event.
 */
#include "app/DragWatch.h"

DragWatch::Step DragWatch::step(State state, Event event) {
    using enum Event;
    if (event == hidden)
        return {State::hidden, Action::none};
    if (state == State::hidden)
        return event == shown ? Step{State::settling, Action::awaitSettled} : Step{state, Action::none};
    // A placing or screen change in mid-drag drops the drag without reporting its end.
    if (event == shown || event == placed || event == screensChanged)
        return {State::settling, Action::awaitSettled};
    switch (state) {
    case State::settling:
        return {event == settled ? State::resting : state, Action::none};
    case State::resting:
        if (event == movedHeld)
            return {State::dragging, Action::awaitStill};
        return {state, Action::none};
    case State::dragging:
        if (event == movedHeld || event == movedFree || event == stillHeld)
            return {state, Action::awaitStill};
        // Stillness with a button held only waits again, so a pause in mid-drag ends nothing.
        if (event == stillFree)
            return {State::resting, Action::moveEnded};
        return {state, Action::none};
    case State::hidden:
        break;
    }
    return {state, Action::none};
}
