#include "app/DragWatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using State = DragWatch::State;
using Event = DragWatch::Event;
using Action = DragWatch::Action;

// One row per state, one column per event, in the order of the enums: the next state
// (h hidden, s settling, r resting, d dragging) and what to do (. nothing, S await
// settled, W await still, K keep).
constexpr State kStates[] = {State::hidden, State::settling, State::resting, State::dragging};
constexpr Event kEvents[] = {Event::shown,     Event::hidden,    Event::placed,
                             Event::screensChanged, Event::settled, Event::movedHeld,
                             Event::movedFree, Event::stillHeld, Event::stillFree};
//                         shown hidden placed screens settled movedHeld movedFree stillHeld stillFree
const char* const kTable[] = {
    /* hidden   */ "sS h. h. h. h. h. h. h. h.",
    /* settling */ "sS h. sS sS r. s. s. s. s.",
    /* resting  */ "sS h. sS sS r. dW r. r. r.",
    /* dragging */ "sS h. sS sS d. dW dW dW rK",
};

char letter(State state) {
    return "hsrd"[static_cast<int>(state)];
}

char letter(Action action) {
    return ".SWK"[static_cast<int>(action)];
}

TEST(DragWatch, EveryEventInEveryState) {
    for (size_t s = 0; s < std::size(kStates); ++s)
        for (size_t e = 0; e < std::size(kEvents); ++e) {
            const DragWatch::Step step = DragWatch::step(kStates[s], kEvents[e]);
            const std::string got{letter(step.state), letter(step.action)};
            EXPECT_EQ(got, std::string(kTable[s] + 3 * e, 2)) << "state " << s << ", event " << e;
        }
}

}  // namespace
