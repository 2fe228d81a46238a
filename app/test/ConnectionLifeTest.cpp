/*
 * Checks the connection state machine as pure data: an event goes into handle(), the steps the
 * program should then take come back, and neither lamp nor clock is involved. kTable states the
 * answer and the next state for each pair of state and event; in() brings a fresh machine to the
 * starting state, and one parameterised test runs per row. What a single event cannot show, such
 * as the spacing of retries, a second sleep or the option being off, is played as longer sequences
 * after the table. A timer is just another event here, so the test decides when it has fired.
 */
#include "app/ConnectionLife.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Found by argument lookup, so the global namespace.
void PrintTo(const ConnectionLife::Step& step, std::ostream* out) {
    *out << ConnectionLife::name(step.action);
    // retryIn() is what gives a step its delay, and only for this action; for the others the
    // number would say nothing, so it is left out of the message.
    if (step.action == ConnectionLife::Action::retryLater)
        *out << " " << step.delay.count() << " ms";
}

namespace {

using State = ConnectionLife::State;
using Event = ConnectionLife::Event;
using Action = ConnectionLife::Action;
using Step = ConnectionLife::Step;
using Steps = ConnectionLife::Steps;
using std::chrono::seconds;

// Only the lengths of these two lists are used: 7 states times 17 events give the 119 rows the
// table must have. An enumerator added to State or Event has to be added here too, or the count
// will not ask for its rows.
constexpr State kStates[] = {State::idle,    State::connecting, State::connected, State::resuming,
                             State::waiting, State::sleeping,   State::quitting};
constexpr Event kEvents[] = {Event::launched,    Event::keepOn,        Event::keepOff,    Event::connectPressed,
                             Event::trennen,     Event::deskClosed,    Event::quit,       Event::heldPlugged,
                             Event::heldFound,   Event::ownRemoved,    Event::writeFailed, Event::sleep,
                             Event::wake,        Event::timer,         Event::opened,     Event::openedUnknown,
                             Event::openFailed};

// A machine in `state`, reached the way the program gets there, with a unit held that it
// can recognise; „Verbindung halten“ as given.
ConnectionLife in(State state, bool keep) {
    // Started with a held connection the machine is in waiting, without one in idle. That is why
    // the paths of these two states are empty below.
    const bool held = state == State::waiting || state == State::resuming;
    ConnectionLife life(keep, held);
    // The same press leads to connecting or to resuming, depending on whether the machine started
    // in idle or in waiting. A state without an entry makes at() throw instead of testing the
    // wrong state.
    const std::map<State, std::vector<Event>> way{
        {State::idle, {}},
        {State::connecting, {Event::connectPressed}},
        {State::connected, {Event::connectPressed, Event::opened}},
        {State::resuming, {Event::connectPressed}},
        {State::waiting, {}},
        {State::sleeping, {Event::connectPressed, Event::opened, Event::sleep}},
        {State::quitting, {Event::quit}},
    };
    for (const Event event : way.at(state))
        life.handle(event);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that has to return one. The check tells a broken path to the state apart from
    // a wrong answer in the row under test.
    EXPECT_EQ(life.state(), state);
    return life;
}

// For the actions that take no delay: the member is left at its initial value.
Step does(Action action) {
    return {action};
}
// The schedule is written in seconds and converts to the type of Step::delay, so seconds(2)
// appears as 2000 ms in a failure message.
Step retryIn(seconds delay) {
    return {Action::retryLater, delay};
}

// One expectation: in `state`, `event` must give exactly `steps` and leave the machine in `next`.
// Empty `steps` are a claim as well, namely that the program has nothing to do. The keepOn rows
// set keepBefore to false, so that the tick really changes the option.
struct Row {
    State state;
    Event event;
    State next;
    Steps steps;
    bool keepBefore = true;  // „Verbindung halten“ before the event
};

// Names a row by its pair in googletest's messages, which would otherwise show the bytes of the
// struct.
void PrintTo(const Row& row, std::ostream* out) {
    *out << ConnectionLife::name(row.state) << " + " << ConnectionLife::name(row.event);
}

// These have to stay above kTable: its rows copy them, and objects at namespace scope are
// initialised in the order of their definitions.
const Step kRun = does(Action::runProcedure);
const Step kResume = does(Action::resume);
const Step kClose = does(Action::close);
const Step kHoldOn = does(Action::holdOn);
const Step kHoldOff = does(Action::holdOff);
const Step kRecord = does(Action::recordUnit);
const Step kForget = does(Action::forgetUnit);
const Step kWaiting = does(Action::showWaiting);
const Step kClear = does(Action::clearWaiting);
const Step kLook = does(Action::lookForUnit);
const Step kStop = does(Action::stopRetries);

// Every event in every state, with „Verbindung halten“ on (ticked just then for keepOn).
// This is what the connection's life is; docs/ARCHITECTURE.md draws its main paths.
const std::vector<Row> kTable = {
    // Nothing held: only the user's press starts anything.
    {State::idle, Event::launched, State::idle, {}},
    {State::idle, Event::keepOn, State::idle, {}, false},
    {State::idle, Event::keepOff, State::idle, {}},
    {State::idle, Event::connectPressed, State::connecting, {kRun}},
    {State::idle, Event::trennen, State::idle, {}},
    {State::idle, Event::deskClosed, State::idle, {}},
    {State::idle, Event::quit, State::quitting, {kStop}},
    {State::idle, Event::heldPlugged, State::idle, {}},
    {State::idle, Event::heldFound, State::idle, {}},
    {State::idle, Event::ownRemoved, State::idle, {}},
    {State::idle, Event::writeFailed, State::idle, {}},
    {State::idle, Event::sleep, State::idle, {}},
    {State::idle, Event::wake, State::idle, {}},
    {State::idle, Event::timer, State::idle, {}},
    {State::idle, Event::opened, State::idle, {}},
    {State::idle, Event::openedUnknown, State::idle, {}},
    {State::idle, Event::openFailed, State::idle, {}},

    // The user's procedure runs; only its outcome can come before it ends.
    {State::connecting, Event::launched, State::connecting, {}},
    {State::connecting, Event::keepOn, State::connecting, {}, false},
    {State::connecting, Event::keepOff, State::connecting, {}},
    {State::connecting, Event::connectPressed, State::connecting, {}},
    {State::connecting, Event::trennen, State::connecting, {}},
    {State::connecting, Event::deskClosed, State::connecting, {}},
    {State::connecting, Event::quit, State::quitting, {kStop}},
    {State::connecting, Event::heldPlugged, State::connecting, {}},
    {State::connecting, Event::heldFound, State::connecting, {}},
    {State::connecting, Event::ownRemoved, State::connecting, {}},
    {State::connecting, Event::writeFailed, State::connecting, {}},
    {State::connecting, Event::sleep, State::connecting, {}},
    {State::connecting, Event::wake, State::connecting, {}},
    {State::connecting, Event::timer, State::connecting, {}},
    {State::connecting, Event::opened, State::connected, {kRecord, kHoldOn}},
    {State::connecting, Event::openedUnknown, State::connected, {kForget, kHoldOn}},
    {State::connecting, Event::openFailed, State::idle, {}},

    // Connected and held: the user's close ends the holding, nothing else does.
    {State::connected, Event::launched, State::connected, {}},
    {State::connected, Event::keepOn, State::connected, {}, false},
    {State::connected, Event::keepOff, State::connected, {}},
    {State::connected, Event::connectPressed, State::connected, {}},
    {State::connected, Event::trennen, State::idle, {kClose, kHoldOff}},
    {State::connected, Event::deskClosed, State::idle, {kClose, kHoldOff}},
    {State::connected, Event::quit, State::quitting, {kStop, kClose}},
    {State::connected, Event::heldPlugged, State::connected, {}},
    {State::connected, Event::heldFound, State::connected, {}},
    {State::connected, Event::ownRemoved, State::waiting, {kClose, kWaiting}},
    {State::connected, Event::writeFailed, State::waiting, {kClose, kWaiting}},
    {State::connected, Event::sleep, State::sleeping, {kClose}},
    {State::connected, Event::wake, State::connected, {}},
    {State::connected, Event::timer, State::connected, {}},
    {State::connected, Event::opened, State::connected, {}},
    {State::connected, Event::openedUnknown, State::connected, {}},
    {State::connected, Event::openFailed, State::connected, {}},

    // A procedure runs while a connection is held.
    {State::resuming, Event::launched, State::resuming, {}},
    {State::resuming, Event::keepOn, State::resuming, {}, false},
    {State::resuming, Event::keepOff, State::resuming, {}},
    {State::resuming, Event::connectPressed, State::resuming, {}},
    {State::resuming, Event::trennen, State::resuming, {}},
    {State::resuming, Event::deskClosed, State::resuming, {}},
    {State::resuming, Event::quit, State::quitting, {kStop}},
    {State::resuming, Event::heldPlugged, State::resuming, {}},
    {State::resuming, Event::heldFound, State::resuming, {}},
    {State::resuming, Event::ownRemoved, State::resuming, {}},
    {State::resuming, Event::writeFailed, State::resuming, {}},
    {State::resuming, Event::sleep, State::resuming, {}},
    {State::resuming, Event::wake, State::resuming, {}},
    {State::resuming, Event::timer, State::resuming, {}},
    {State::resuming, Event::opened, State::connected, {kStop, kRecord, kHoldOn}},
    // The unit could not be read this time: the one recognised before stays held.
    {State::resuming, Event::openedUnknown, State::connected, {kStop, kHoldOn}},
    // The procedure's reason stays on the screen, and the unit is looked for again.
    {State::resuming, Event::openFailed, State::waiting, {retryIn(seconds(1))}},

    // Held, gone, waited for.
    {State::waiting, Event::launched, State::waiting, {kLook}},
    {State::waiting, Event::keepOn, State::waiting, {kWaiting, kLook}, false},
    {State::waiting, Event::keepOff, State::waiting, {kStop, kClear}},
    {State::waiting, Event::connectPressed, State::resuming, {kRun}},
    {State::waiting, Event::trennen, State::idle, {kStop, kClear, kHoldOff}},
    {State::waiting, Event::deskClosed, State::waiting, {}},
    {State::waiting, Event::quit, State::quitting, {kStop}},
    {State::waiting, Event::heldPlugged, State::resuming, {kResume}},
    {State::waiting, Event::heldFound, State::resuming, {kResume}},
    {State::waiting, Event::ownRemoved, State::waiting, {}},
    {State::waiting, Event::writeFailed, State::waiting, {}},
    {State::waiting, Event::sleep, State::sleeping, {kStop}},
    {State::waiting, Event::wake, State::waiting, {}},
    {State::waiting, Event::timer, State::waiting, {}},
    {State::waiting, Event::opened, State::waiting, {}},
    {State::waiting, Event::openedUnknown, State::waiting, {}},
    {State::waiting, Event::openFailed, State::waiting, {}},

    // Asleep: the held connection comes back on waking, on a spaced schedule.
    {State::sleeping, Event::launched, State::sleeping, {}},
    {State::sleeping, Event::keepOn, State::sleeping, {}, false},
    {State::sleeping, Event::keepOff, State::sleeping, {}},
    {State::sleeping, Event::connectPressed, State::sleeping, {}},
    {State::sleeping, Event::trennen, State::idle, {kHoldOff}},
    {State::sleeping, Event::deskClosed, State::sleeping, {}},
    {State::sleeping, Event::quit, State::quitting, {kStop}},
    {State::sleeping, Event::heldPlugged, State::sleeping, {}},
    {State::sleeping, Event::heldFound, State::sleeping, {}},
    {State::sleeping, Event::ownRemoved, State::sleeping, {}},
    {State::sleeping, Event::writeFailed, State::sleeping, {}},
    {State::sleeping, Event::sleep, State::sleeping, {}},
    {State::sleeping, Event::wake, State::waiting, {kWaiting, retryIn(seconds(1))}},
    {State::sleeping, Event::timer, State::sleeping, {}},
    {State::sleeping, Event::opened, State::sleeping, {}},
    {State::sleeping, Event::openedUnknown, State::sleeping, {}},
    {State::sleeping, Event::openFailed, State::sleeping, {}},

    // Quitting: nothing more, and the holding stays as it was for the next start.
    {State::quitting, Event::launched, State::quitting, {}},
    {State::quitting, Event::keepOn, State::quitting, {}, false},
    {State::quitting, Event::keepOff, State::quitting, {}},
    {State::quitting, Event::connectPressed, State::quitting, {}},
    {State::quitting, Event::trennen, State::quitting, {}},
    {State::quitting, Event::deskClosed, State::quitting, {}},
    {State::quitting, Event::quit, State::quitting, {}},
    {State::quitting, Event::heldPlugged, State::quitting, {}},
    {State::quitting, Event::heldFound, State::quitting, {}},
    {State::quitting, Event::ownRemoved, State::quitting, {}},
    {State::quitting, Event::writeFailed, State::quitting, {}},
    {State::quitting, Event::sleep, State::quitting, {}},
    {State::quitting, Event::wake, State::quitting, {}},
    {State::quitting, Event::timer, State::quitting, {}},
    {State::quitting, Event::opened, State::quitting, {}},
    {State::quitting, Event::openedUnknown, State::quitting, {}},
    {State::quitting, Event::openFailed, State::quitting, {}},
};

// The set keeps each pair once, so a repeated row cannot stand in for a missing one: 118 different
// pairs and one repeat give a size of 118, not 119. The repeat itself shows in insert(), whose
// second value is then false.
TEST(ConnectionLife, TheTableHoldsEveryEventInEveryStateOnce) {
    std::set<std::pair<State, Event>> pairs;
    for (const Row& row : kTable)
        EXPECT_TRUE(pairs.insert({row.state, row.event}).second)
            << ConnectionLife::name(row.state) << " + " << ConnectionLife::name(row.event) << " twice";
    EXPECT_EQ(pairs.size(), std::size(kStates) * std::size(kEvents));
}

// Only carries the row as its parameter; there is no shared state, because each test builds its
// own machine.
class ConnectionLifeTable : public ::testing::TestWithParam<Row> {};

// Takes waiting + trennen as follows: in() starts a machine with a held connection, handle() must
// return stopRetries, clearWaiting and holdOff, and the state must then be idle. The state is read
// after handle(), since that call is what changes it.
TEST_P(ConnectionLifeTable, AnswersAsTheTableSays) {
    const Row& row = GetParam();
    ConnectionLife life = in(row.state, row.keepBefore);
    EXPECT_EQ(life.handle(row.event), row.steps);
    EXPECT_EQ(life.state(), row.next) << ConnectionLife::name(life.state());
}

INSTANTIATE_TEST_SUITE_P(EveryPair, ConnectionLifeTable, ::testing::ValuesIn(kTable),
                         [](const auto& info) {
                             // Googletest allows only letters, digits and underscores in this name
                             // and no name twice, so the names of states and events must be plain
                             // words and a pair may appear in one row only.
                             return std::string(ConnectionLife::name(info.param.state)) + "_" +
                                    std::string(ConnectionLife::name(info.param.event));
                         });

// What the machine asks for along a sequence of events, one list per event.
std::vector<Steps> run(ConnectionLife& life, const std::vector<Event>& events) {
    // Empty answers are kept, so the answer at an index belongs to the event at the same index.
    // The machine is the caller's own and stays in the state the last event left it in.
    std::vector<Steps> answers;
    for (const Event event : events)
        answers.push_back(life.handle(event));
    return answers;
}

// Follows one round of retries from the first failure to its end. With the option on and a
// connection held the machine begins in waiting; heldFound takes it to resuming, and the failure
// there starts the schedule at 1 s.
TEST(ConnectionLife, AFailedAttemptIsRetriedOnTheScheduleThenWaitsForTheNextPlug) {
    ConnectionLife life(true, true);
    life.handle(Event::launched);
    life.handle(Event::heldFound);
    // Busy: another program still holds the port.
    EXPECT_EQ(life.handle(Event::openFailed), Steps{retryIn(seconds(1))});
    std::vector<Steps> retries;
    // Five timers make up the round. The first four each arm the next delay and look for the unit;
    // the fifth only looks, and nothing is armed after it.
    for (int due = 0; due < 5; ++due) {
        retries.push_back(life.handle(Event::timer));
        // The timer only asks to look; the attempt follows when the unit is reported as found. The
        // machine is then in resuming, where a timer is ignored, so the failure has to bring it
        // back to waiting before the next pass. That failure asks for nothing, because the round
        // already under way sets the delays and another retryLater would start a second one beside
        // it.
        if (life.handle(Event::heldFound) == Steps{kResume}) {
            EXPECT_EQ(life.handle(Event::openFailed), Steps{}) << "no second schedule";
        }
    }
    // Each delay counts from the timer before it, so the looks add up to 1, 1 + 2 = 3, 3 + 4 = 7,
    // 7 + 8 = 15 and 15 + 15 = 30 seconds after the first failure. The last delay is 15 s, not a
    // further doubling to 16.
    const std::vector<Steps> spaced{{retryIn(seconds(2)), kLook}, {retryIn(seconds(4)), kLook},
                                    {retryIn(seconds(8)), kLook}, {retryIn(seconds(15)), kLook},
                                    {kLook}};
    EXPECT_EQ(retries, spaced) << "at 1, 3, 7, 15 and 30 s";
    // With the round used up, one more timer neither looks nor arms anything, but the connection
    // is still waited for.
    EXPECT_EQ(life.handle(Event::timer), Steps{});
    EXPECT_EQ(life.state(), State::waiting);

    // A plug starts the next round.
    EXPECT_EQ(life.handle(Event::heldPlugged), Steps{kResume});
    // The delay is 1 s again, where the failures inside the old round gave no step: the plug has
    // discarded the used-up schedule, so this counts as the first failure of a new one.
    EXPECT_EQ(life.handle(Event::openFailed), Steps{retryIn(seconds(1))});
}

// Sleep arrives here while the retry armed by the wake is still pending, a combination the
// single-event rows do not reach.
TEST(ConnectionLife, TheNextSleepStopsTheRetriesOfAWake) {
    ConnectionLife life = in(State::sleeping, true);
    life.handle(Event::wake);
    EXPECT_EQ(life.handle(Event::sleep), Steps{kStop});
    // A timer event may already be on its way when the retries are stopped, so the machine has to
    // ignore it by its state and not rely on stopRetries alone.
    EXPECT_EQ(life.handle(Event::timer), Steps{}) << "a timer that fired anyway does nothing";
    EXPECT_EQ(life.handle(Event::heldPlugged), Steps{}) << "nothing while asleep";
    // The second wake begins a full schedule at 1 s and does not go on where the interrupted one
    // stopped.
    EXPECT_EQ(life.handle(Event::wake), (Steps{kWaiting, retryIn(seconds(1))}));
}

// The table runs with the option on; this is the same life with it off, where the connection stays
// held but the machine takes no step of its own to bring it back.
TEST(ConnectionLife, WithTheOptionOffNothingComesBackByItself) {
    ConnectionLife life = in(State::connected, false);
    EXPECT_EQ(life.handle(Event::ownRemoved), Steps{}) << "the failed write tells it";
    // The failed write closes the port but shows no waiting. Plug and launch go unanswered, sleep
    // still stops the retries as a matter of course, and the wake arms none, so the timer finds
    // nothing to do.
    EXPECT_EQ(run(life, {Event::writeFailed, Event::heldPlugged, Event::launched, Event::sleep, Event::wake,
                         Event::timer}),
              (std::vector<Steps>{{kClose}, {}, {}, {kStop}, {}, {}}));
    EXPECT_EQ(life.state(), State::waiting) << "still held for when it is ticked";
    // Ticking the option is enough to take up the search, and the unit found is then resumed
    // without a press of the button.
    EXPECT_EQ(life.handle(Event::keepOn), (Steps{kWaiting, kLook}));
    EXPECT_EQ(life.handle(Event::heldFound), Steps{kResume});
}

// openedUnknown is an opening that worked although the unit could not be read. The connection is
// held, but the recorded unit is forgotten, so after the failed write showUnknown takes the place
// of showWaiting, and neither the launch nor a found unit is answered. The option is on, so the
// silence comes from the missing unit alone.
TEST(ConnectionLife, AUnitThatCannotBeIdentifiedIsNotLookedForAndSaysSo) {
    ConnectionLife life(true, false);
    EXPECT_EQ(run(life, {Event::connectPressed, Event::openedUnknown, Event::writeFailed, Event::launched,
                         Event::heldFound}),
              (std::vector<Steps>{{kRun}, {kForget, kHoldOn}, {kClose, does(Action::showUnknown)}, {}, {}}));
}

// The first constructor argument is the option, the second the held connection. The three machines
// have both, only the option, and only the held connection; a launch looks for the unit only when
// both are there.
TEST(ConnectionLife, AStartAfterARunThatHeldItsConnectionLooksForTheUnit) {
    ConnectionLife held(true, true);
    EXPECT_EQ(held.handle(Event::launched), Steps{kLook});
    ConnectionLife ended(true, false);
    EXPECT_EQ(ended.handle(Event::launched), Steps{});
    ConnectionLife off(false, true);
    EXPECT_EQ(off.handle(Event::launched), Steps{});
}

}  // namespace
