/*
 * Checks guardStep against a table holding the expected next state and darken flag for each of the
 * 15 pairs of three states and five events, with no port, process or clock involved.
 */
#include "guard/GuardWatch.h"

#include <gtest/gtest.h>

namespace {

using enum GuardState;
using enum GuardEvent;

struct Transition {
    GuardState state;
    GuardEvent event;
    GuardState next;
    bool darken;
};

// Every pair of state and event.
constexpr Transition kTransitions[] = {
    {watching, word, watching, false},
    {watching, silence, dark, true},
    {watching, programGone, gone, true},
    {watching, leave, gone, false},
    {watching, portFailed, gone, false},
    // Dark once: the program's next word hands the lamp back to its frames.
    {dark, word, watching, false},
    {dark, silence, dark, false},
    {dark, programGone, gone, true},
    {dark, leave, gone, false},
    {dark, portFailed, gone, false},
    {gone, word, gone, false},
    {gone, silence, gone, false},
    {gone, programGone, gone, false},
    {gone, leave, gone, false},
    {gone, portFailed, gone, false},
};

TEST(GuardWatch, DoesWhatEachEventAsksInEachState) {
    for (const Transition& t : kTransitions) {
        const GuardStep step = guardStep(t.state, t.event);
        // EXPECT lets the loop go on after a mismatch, so one run shows every wrong row. The
        // message gives enumerator positions, as scoped enums need the cast: "1 on 0" is dark on
        // word.
        EXPECT_EQ(step.next, t.next) << int(t.state) << " on " << int(t.event);
        EXPECT_EQ(step.darken, t.darken) << int(t.state) << " on " << int(t.event);
    }
}

}  // namespace
