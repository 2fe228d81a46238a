#pragma once

// The guard's whole life, as what it does on each thing it learns. While it watches,
// every word of the program (a record) restarts the silence bound; silence darkens the
// lamp once, and the lamp stays dark until the program speaks again, whose next frame
// then goes out as usual. The program's end darkens the lamp whatever came before.
enum class GuardState { watching, dark, gone };

enum class GuardEvent {
    word,         // a record came
    silence,      // no record for the silence bound
    programGone,  // the socket ended without a goodbye
    leave,        // the goodbye: the port is released in order
    portFailed,   // the interface is gone; nothing reaches the lamp any more
};

struct GuardStep {
    GuardState next;
    bool darken;  // send the dark frame now
};

constexpr GuardStep guardStep(GuardState state, GuardEvent event) {
    if (state == GuardState::gone)
        return {GuardState::gone, false};
    switch (event) {
    case GuardEvent::word:
        return {GuardState::watching, false};
    case GuardEvent::silence:
        return {GuardState::dark, state == GuardState::watching};
    case GuardEvent::programGone:
        return {GuardState::gone, true};
    case GuardEvent::leave:
    case GuardEvent::portFailed:
        return {GuardState::gone, false};
    }
    return {state, false};
}
