/*
 * Drives a ConnectionKeeper through losses, returns, sleeps, quits and crashes, and checks which
 * reconnections it attempts, when, and for which unit. Rig plays the hardware, the user's
 * procedure and the timer, and records what the keeper asks for. Steps change what is attached and
 * post events; the table of sequences runs lists of them and compares the attempts, while the
 * separate tests also look at times, states and stored settings. They share one settings location,
 * so each Rig clears the keeper's keys when it begins and when it ends.
 */
#include "app/ConnectionKeeper.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Vendor and product are the same for every unit made here, so two units differ by serial number,
// USB port, node or name alone.
InterfaceIdentity unit(std::optional<std::string> serial, std::string usbPort, std::string node,
                       std::string name = "Eurolite USB-DMX512 PRO Cable Interface") {
    InterfaceIdentity identity;
    identity.serial = std::move(serial);
    identity.usbPort = std::move(usbPort);
    identity.node = std::move(node);
    identity.vendor = 0x0403;
    identity.product = 0x6001;
    identity.name = std::move(name);
    return identity;
}

// Two units with serial numbers that may swap ports and nodes, two without, and a
// generic converter that reports no serial either.
const InterfaceIdentity kA = unit("A1", "1-1", "/dev/ttyUSB0");
// The serial number of kA on another port and node: still the same unit, to be opened at its new
// path.
const InterfaceIdentity kAElsewhere = unit("A1", "1-4", "/dev/ttyUSB1");
// Takes over the port and node of kA exactly, so nothing but the serial number tells the two
// apart.
const InterfaceIdentity kB = unit("B2", "1-1", "/dev/ttyUSB0");
const InterfaceIdentity kPlain = unit(std::nullopt, "1-2", "/dev/ttyUSB0");
// Differs from kPlain in the node alone, which may change at each plugging in; the unchanged port
// makes it the same unit.
const InterfaceIdentity kPlainAgain = unit(std::nullopt, "1-2", "/dev/ttyUSB3");
// Differs from kPlainAgain in the port alone, which is enough to make it another unit when there
// is no serial number.
const InterfaceIdentity kPlainElsewhere = unit(std::nullopt, "1-3", "/dev/ttyUSB3");
// Differs from kPlainAgain in the name alone: port, vendor and product would all match the held
// unit.
const InterfaceIdentity kGenericOnPlainsPort = unit(std::nullopt, "1-2", "/dev/ttyUSB3", "FT232R USB UART");

struct Attempt {
    std::string path;
    int32_t model;
    // The rig's clock when the keeper asked. Expected lists leave it at {}, since the comparison
    // passes over it.
    milliseconds at;

    // By port and model; the times are checked where they matter.
    friend bool operator==(const Attempt& a, const Attempt& b) {
        return a.path == b.path && a.model == b.model;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where the
// time helps although equality ignores it.
void PrintTo(const Attempt& attempt, std::ostream* out) {
    *out << attempt.path << " model " << attempt.model << " at " << attempt.at.count() << " ms";
}

using Outcome = ConnectionKeeper::Outcome;
using Event = ConnectionKeeper::Event;

// A keeper with a clock of its own: time passes only when a test says so, and the waits
// the keeper asks for run then, in order. Its own attempts fail unless `answer` says
// otherwise.
class Rig {
public:
    Rig() {
        // Comes before start(), so the first keeper reads neither an option nor a held run from an
        // earlier program run that broke off.
        forget();
        start();
    }
    // Leaves the option off and no run held for the tests after, in the same process.
    ~Rig() {
        // The keeper goes first: it calls back into this rig's members, and anything it stores
        // while going down is then removed by forget().
        keeper.reset();
        forget();
    }

    static void forget() {
        QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
        settings.remove(QStringLiteral("KeepConnection"));
        // Removing the group's name removes all keys below it, such as LastRun/Serial and
        // LastRun/Level.
        settings.remove(QStringLiteral("LastRun"));
    }

    // A new run on the same settings, as after a quit, a crash or a kill.
    void start() {
        // The old keeper is gone before the new one reads the settings, so two never work on them
        // at once. The clock and the recorded attempts carry on, and a test can count attempts
        // across runs.
        keeper.reset();
        // These waits were asked for by the keeper just destroyed and must not run in the new run.
        _waits.clear();
        ConnectionKeeper::Hands hands{
            [this] { return pressed; },
            [this](const std::string& path, int32_t model) {
                attempts.push_back({path, model, _now});
                return answer ? answer(path, model) : Outcome{};
            },
            [this] { ++closes; },
            [](ConnectionKeeper::Notice) {},
        };
        // What is attached is looked up at each call, so a test can change what the keeper finds
        // by setting `attached`, without any event.
        keeper = std::make_unique<ConnectionKeeper>(std::move(hands), [this] { return attached; },
                                                    [this](milliseconds delay, std::function<void()> due) {
                                                        // Kept as a point in time, not a span: a delay of 4
                                                        // s asked for at 3 s falls due at 7 s, however the
                                                        // time until then is split into calls of pass().
                                                        _waits.push_back({_now + delay, std::move(due)});
                                                    });
    }

    // Runs the waits due up to and including the end of the span, earliest first. A wait added by
    // one of them runs in the same call if it falls due in time. From 0 with waits at 1 s and 3 s,
    // a span of 2 s runs the first and leaves the clock at 2 s.
    void pass(milliseconds span) {
        const milliseconds end = _now + span;
        for (;;) {
            const auto next = std::min_element(_waits.begin(), _waits.end(),
                                               [](const Wait& a, const Wait& b) { return a.at < b.at; });
            if (next == _waits.end() || next->at > end)
                break;
            // The clock stands at the due time during the call, so an attempt is recorded with
            // that time and a new delay counts from it.
            _now = next->at;
            const std::function<void()> due = std::move(next->due);
            // Taken out before it runs: the call may add waits, which can move the vector's
            // elements and make `next` invalid.
            _waits.erase(next);
            due();
        }
        _now = end;
    }

    // The latest a wait still pending runs, counted from now; zero when none is.
    milliseconds lastWait() const {
        milliseconds last{0};
        for (const Wait& wait : _waits)
            last = std::max(last, wait.at - _now);
        return last;
    }

    // The attempt connects to what is attached on its node, identified or not.
    void succeedWith(std::function<std::optional<InterfaceIdentity>(const std::string&)> identify) {
        // Holds for all later attempts until `answer` is set again. The path and model come back
        // as asked; an `identify` that returns none gives a connection whose unit could not be
        // read.
        answer = [identify](const std::string& path, int32_t model) {
            return Outcome{true, path, model, identify(path)};
        };
    }

    std::unique_ptr<ConnectionKeeper> keeper;
    std::vector<InterfaceIdentity> attached;
    std::vector<Attempt> attempts;
    // What the user's procedure comes to.
    Outcome pressed;
    std::function<Outcome(const std::string& path, int32_t model)> answer;
    // Counts the keeper's requests to close, across runs as well.
    int closes = 0;

private:
    struct Wait {
        milliseconds at;
        std::function<void()> due;
    };

    milliseconds _now{0};
    std::vector<Wait> _waits;
};

using Step = std::function<void(Rig&)>;

// Steps are made before any rig exists, so each captures its values by copy and gets the rig when
// it runs.
Step keep(bool on) {
    return [on](Rig& rig) { rig.keeper->setKeepConnection(on); };
}
// The user's own connection: the keeper gets `pressed` as the result of the procedure. It goes
// through another hand than the keeper's attempts, so it adds nothing to `attempts`.
Step connectTo(const InterfaceIdentity& interface, int32_t model = 1) {
    return [interface, model](Rig& rig) {
        rig.attached = {interface};
        rig.pressed = {true, interface.node, model, interface};
        rig.keeper->post(Event::connectPressed);
    };
}
// The interface's node goes; the connection on it is lost when it was the open one.
Step pullOut() {
    return [](Rig& rig) {
        // Emptied before the keeper hears of it, so a look at what is attached during the removal
        // no longer finds the unit.
        const std::vector<InterfaceIdentity> gone = std::exchange(rig.attached, {});
        for (const InterfaceIdentity& interface : gone)
            rig.keeper->interfaceRemoved(interface);
    };
}
Step plugIn(const InterfaceIdentity& interface) {
    return [interface](Rig& rig) {
        // Set before the event, so the keeper finds the unit if it looks while handling it.
        // Whatever was attached before is replaced without a removal.
        rig.attached = {interface};
        rig.keeper->interfaceAdded(interface);
    };
}
// Changes what is attached without an event, as when units are exchanged while the program is not
// running; kLaunch then has to find it by looking.
Step attach(const InterfaceIdentity& interface) {
    return [interface](Rig& rig) { rig.attached = {interface}; };
}
Step post(Event event) {
    return [event](Rig& rig) { rig.keeper->post(event); };
}
// The connection breaks while the unit stays attached, unlike pullOut(), which takes the unit away
// too.
const Step kLost = post(Event::writeFailed);
const Step kTrennen = post(Event::trennen);
const Step kSleep = post(Event::sleep);
const Step kWake = post(Event::wake);
const Step kQuit = post(Event::quit);
const Step kLaunch = post(Event::launched);
// Starts a new run without posting a quit. After kQuit it serves as the ordinary next start. The
// new keeper is not told of the launch until kLaunch.
const Step kCrash = [](Rig& rig) { rig.start(); };
Step pass(milliseconds span) {
    return [span](Rig& rig) { rig.pass(span); };
}

struct Sequence {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<Step> steps;
    std::vector<Attempt> attempts;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

class KeeperSequence : public ::testing::TestWithParam<Sequence> {};

// Compares the whole list in order, so an attempt too many fails as much as a missing one; an
// empty list demands that the keeper stays quiet.
TEST_P(KeeperSequence, AsksForTheExpectedAttempts) {
    Rig rig;
    for (const Step& step : GetParam().steps)
        step(rig);
    EXPECT_EQ(rig.attempts, GetParam().attempts);
}

// Built at program start from the units and steps above, which must stay above: objects at
// namespace scope in one file are initialised in the order they stand. As an example of the
// counting, the retry schedule's case expects seven attempts: one when kA is plugged in, five
// retries within the 120 s, all failing, and one more when the unit appears on its other node.
const Sequence kSequences[] = {
    {"LostAndTheSameSerialReturnsOnAnotherNode",
     {keep(true), connectTo(kA), pullOut(), plugIn(kAElsewhere)},
     {{"/dev/ttyUSB1", 1, {}}}},
    {"AnotherSerialOnTheSamePortIsAnotherUnit", {keep(true), connectTo(kA), pullOut(), plugIn(kB)}, {}},
    {"WithoutSerialTheSameUsbPortReturns",
     {keep(true), connectTo(kPlain, 0), pullOut(), plugIn(kPlainAgain)},
     {{"/dev/ttyUSB3", 0, {}}}},
    {"WithoutSerialAnotherUsbPortIsAnotherUnit",
     {keep(true), connectTo(kPlain), pullOut(), plugIn(kPlainElsewhere)},
     {}},
    {"WithoutSerialAnotherKindOnTheSamePortIsAnotherUnit",
     {keep(true), connectTo(kPlain), pullOut(), plugIn(kGenericOnPlainsPort)},
     {}},
    {"TrennenEndsTheHolding", {keep(true), connectTo(kA), kTrennen, pullOut(), plugIn(kA)}, {}},
    {"TrennenAfterTheLossEndsTheHoldingToo",
     {keep(true), connectTo(kA), pullOut(), kTrennen, plugIn(kA)},
     {}},
    {"OptionOffNothingHappens", {connectTo(kA), pullOut(), plugIn(kA), kSleep, kWake, pass(seconds(60))}, {}},
    {"OptionTurnedOffWhileWaiting", {keep(true), connectTo(kA), pullOut(), keep(false), plugIn(kA)}, {}},
    {"OptionTurnedOnWhileWaitingTriesAtOnce", {connectTo(kA), kLost, keep(true)}, {{"/dev/ttyUSB0", 1, {}}}},
    {"AFailureIsRetriedOnTheScheduleThenWaitsForTheNextEvent",
     {keep(true), connectTo(kA), pullOut(), plugIn(kA), pass(seconds(120)), plugIn(kAElsewhere)},
     {{"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB0", 1, {}},
      {"/dev/ttyUSB1", 1, {}}}},
    {"NeverWhileConnected", {keep(true), connectTo(kA), plugIn(kAElsewhere), kWake, pass(seconds(60))}, {}},
    {"WakeFindsTheUnitStillAttached",
     {keep(true), connectTo(kA), kSleep, kWake, pass(seconds(1))},
     {{"/dev/ttyUSB0", 1, {}}}},
    {"WakeTakesTheUnitsAddEvent",
     {keep(true), connectTo(kA), kSleep, pullOut(), kWake, plugIn(kAElsewhere)},
     {{"/dev/ttyUSB1", 1, {}}}},
    {"WakeAfterASleepWhileDisconnectedByTheUser",
     {keep(true), connectTo(kA), kTrennen, kSleep, kWake, pass(seconds(60))},
     {}},
    {"TrennenStopsTheRetriesOfAWake",
     {keep(true), connectTo(kA), kSleep, kWake, kTrennen, pass(seconds(60))},
     {}},
    {"TheNextSleepStopsTheRetriesOfAWake",
     {keep(true), connectTo(kA), kSleep, kWake, kSleep, pass(seconds(60))},
     {}},
    {"StartAfterACrashWhileConnected",
     {keep(true), connectTo(kA), kCrash, kLaunch},
     {{"/dev/ttyUSB0", 1, {}}}},
    {"StartAfterAQuitWhileConnected",
     {keep(true), connectTo(kA), kQuit, kCrash, attach(kAElsewhere), kLaunch},
     {{"/dev/ttyUSB1", 1, {}}}},
    {"StartAfterAQuitWhileWaitingForTheUnit",
     {keep(true), connectTo(kA), pullOut(), kQuit, kCrash, attach(kA), kLaunch},
     {{"/dev/ttyUSB0", 1, {}}}},
    {"StartAfterTrennen", {keep(true), connectTo(kA), kTrennen, kQuit, kCrash, kLaunch}, {}},
    {"StartWithAnotherUnitAttached", {keep(true), connectTo(kA), kCrash, attach(kB), kLaunch}, {}},
    {"StartWithoutTheUnitWaitsForIt",
     {keep(true), connectTo(kA), kCrash, attach(kB), kLaunch, plugIn(kAElsewhere)},
     {{"/dev/ttyUSB1", 1, {}}}},
    {"StartWithTheOptionOff", {keep(true), connectTo(kA), keep(false), kCrash, kLaunch}, {}},
    {"NothingAfterQuitting", {keep(true), connectTo(kA), kQuit, pullOut(), plugIn(kA)}, {}},
    {"ConnectionWithoutIdentityIsNotResumed",
     {keep(true),
      [](Rig& rig) {
          // The connection succeeds but the unit could not be read. With nothing to recognise it
          // by, neither plugging in kA nor the next launch may lead to an attempt.
          rig.pressed = {true, "/dev/ttyUSB0", 1, std::nullopt};
          rig.keeper->post(Event::connectPressed);
      },
      kLost, plugIn(kA), kCrash, kLaunch},
     {}},
};

// The last argument names each case after its sequence instead of its index, so one can be picked
// with a filter such as *TrennenEndsTheHolding.
INSTANTIATE_TEST_SUITE_P(ConnectionKeeper, KeeperSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// Attempts compare equal whatever their times, so tests of the schedule take the times out and
// compare them on their own.
std::vector<milliseconds> times(const std::vector<Attempt>& attempts) {
    std::vector<milliseconds> result;
    for (const Attempt& attempt : attempts)
        result.push_back(attempt.at);
    return result;
}

// After a wake at 0 the keeper looks at 1, 3, 7, 15 and 30 s. At 1 s nothing is attached, so no
// attempt is made; the remaining four find the unit and fail.
TEST(ConnectionKeeper, WakeRetriesAreSpacedAndEndWithinThirtySeconds) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    rig.keeper->post(Event::sleep);
    // Cleared without a removal event, and filled again below without an add event, so the wake's
    // own looks are the one way to notice either.
    rig.attached.clear();
    rig.keeper->post(Event::wake);

    // The node is back after two seconds, but opening it keeps failing.
    rig.pass(seconds(2));
    EXPECT_TRUE(rig.attempts.empty()) << "nothing to try while the unit is away";
    rig.attached = {kA};
    // Goes far beyond the last look at 30 s, so any retry still to come would show up in the list.
    rig.pass(seconds(120));
    const std::vector<milliseconds> expected{seconds(3), seconds(7), seconds(15), seconds(30)};
    EXPECT_EQ(times(rig.attempts), expected);
    EXPECT_EQ(rig.lastWait(), milliseconds(0)) << "nothing left waiting";
}

TEST(ConnectionKeeper, WakeRetriesStopAfterTheReconnection) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    rig.keeper->post(Event::sleep);
    int failures = 1;
    rig.answer = [&](const std::string& path, int32_t model) {
        // With `failures` at 1, the first attempt sees 1 and fails, the second sees 0 and
        // succeeds, as does any later one.
        return failures-- > 0 ? Outcome{} : Outcome{true, path, model, kA};
    };
    rig.keeper->post(Event::wake);
    // Covers the looks at 1 s and 3 s but ends before the one at 7 s, which the success at 3 s has
    // to call off.
    rig.pass(seconds(5));
    EXPECT_EQ(times(rig.attempts), (std::vector<milliseconds>{seconds(1), seconds(3)}));
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::connected);

    // Lost again soon after: the wake's retries are over, the next add is what counts.
    rig.keeper->post(Event::writeFailed);
    // Reaches past 7, 15 and 30 s while kA is still attached and an attempt would now succeed, so
    // a leftover retry would both raise the count and change the state.
    rig.pass(seconds(60));
    EXPECT_EQ(rig.attempts.size(), 2U);
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::waiting);
}

TEST(ConnectionKeeper, TheUnitThatAnsweredIsTheOneHeldNow) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    pullOut()(rig);
    // The reconnection reports the unit at its new place, and this identity replaces the one from
    // the user's connection.
    rig.succeedWith([](const std::string&) { return kAElsewhere; });
    plugIn(kAElsewhere)(rig);
    ASSERT_EQ(rig.attempts, (std::vector<Attempt>{{"/dev/ttyUSB1", 1, {}}}));
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::connected);

    // Its removal is the loss now, and the old node's is not.
    rig.keeper->interfaceRemoved(kA);
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::connected);
    pullOut()(rig);
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::waiting);
    // Back at its first place, the unit is still known by its serial number, which gives the
    // second attempt.
    plugIn(kA)(rig);
    EXPECT_EQ(rig.attempts.size(), 2U);
}

TEST(ConnectionKeeper, AnotherUnitsRemovalLeavesTheConnectionAlone) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    // Read after connecting, so that closes made on the way to the connection do not count against
    // the clone.
    const int closes = rig.closes;
    // A clone with the same serial number, plugged in and pulled out again.
    rig.keeper->interfaceAdded(kAElsewhere);
    rig.keeper->interfaceRemoved(kAElsewhere);
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::connected);
    EXPECT_EQ(rig.closes, closes);
    EXPECT_TRUE(rig.attempts.empty());
}

// A reconnection that cannot read the unit keeps the identity already held, in memory and in the
// settings, whereas a user's connection without identity holds nothing.
TEST(ConnectionKeeper, AUnitThatCannotBeReadAgainStaysTheHeldOne) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    // The contact bounces: the node is gone again before the reconnection reads it.
    for (int bounce = 0; bounce < 100; ++bounce) {
        pullOut()(rig);
        // The attempt succeeds but reports no identity. If that emptied the held one, the next
        // round's plugging in would match nothing and the count would stop short of 100.
        rig.succeedWith([](const std::string&) { return std::nullopt; });
        plugIn(kA)(rig);
    }
    EXPECT_EQ(rig.attempts.size(), 100U);
    EXPECT_EQ(rig.keeper->state(), ConnectionKeeper::State::connected);
    const QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
    EXPECT_EQ(settings.value(QStringLiteral("LastRun/Serial")).toString(), QStringLiteral("A1"));
    EXPECT_EQ(settings.value(QStringLiteral("LastRun/UsbPort")).toString(), QStringLiteral("1-1"));

    // Without an answer the attempts fail again. The plugging in below still matches by serial
    // number and gives attempt 101; the launch after the crash reads the held unit from the
    // settings and gives 102.
    rig.answer = nullptr;
    pullOut()(rig);
    plugIn(kAElsewhere)(rig);
    EXPECT_EQ(rig.attempts.size(), 101U) << "later unplugs are still reconnected";
    kCrash(rig);
    attach(kA)(rig);
    kLaunch(rig);
    EXPECT_EQ(rig.attempts.size(), 102U) << "and so is the next start";
}

TEST(ConnectionKeeper, TheOptionIsKeptInTheSettingsAtOnce) {
    Rig rig;
    EXPECT_FALSE(rig.keeper->keepConnection()) << "off when missing";
    // Made before the changes, yet it sees them: QSettings objects for the same organisation and
    // application share their values within a process. The check thus needs no new run.
    const QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
    rig.keeper->setKeepConnection(true);
    EXPECT_EQ(settings.value(QStringLiteral("KeepConnection")).toString(), QStringLiteral("true"));
    rig.start();
    EXPECT_TRUE(rig.keeper->keepConnection());
    rig.keeper->setKeepConnection(false);
    EXPECT_EQ(settings.value(QStringLiteral("KeepConnection")).toString(), QStringLiteral("false"));
    rig.start();
    EXPECT_FALSE(rig.keeper->keepConnection());
}

// kPlain has no serial number, and the converter attached after the crash shares its port, vendor
// and product, so the stored name is what must keep the new run from taking it for the held unit.
TEST(ConnectionKeeper, TheHeldUnitsModelIsRecorded) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kPlain)(rig);
    const QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
    EXPECT_EQ(settings.value(QStringLiteral("LastRun/Vendor")).toInt(), 0x0403);
    EXPECT_EQ(settings.value(QStringLiteral("LastRun/Product")).toInt(), 0x6001);
    EXPECT_EQ(settings.value(QStringLiteral("LastRun/Name")).toString(),
              QStringLiteral("Eurolite USB-DMX512 PRO Cable Interface"));
    kCrash(rig);
    attach(kGenericOnPlainsPort)(rig);
    kLaunch(rig);
    EXPECT_TRUE(rig.attempts.empty()) << "a generic converter on the held one's port is another unit";
}

// The order follows from the table of broken values below: webhook, preview, level, left, right,
// field.
const CarryOver kFallback{false, false, 96, 40, 136, 2};

TEST(ConnectionKeeper, CarryOverOutlivesTheRun) {
    Rig rig;
    EXPECT_EQ(rig.keeper->lastRun().carryOver(kFallback), kFallback) << "none kept yet";
    const CarryOver kept{true, false, 180, 40, 200, 7};
    rig.keeper->lastRun().setCarryOver(kept);
    EXPECT_EQ(rig.keeper->lastRun().carryOver(kFallback), kept);
    rig.start();
    EXPECT_EQ(rig.keeper->lastRun().carryOver(kFallback), kept);
}

// Each row spoils one stored value and expects the fallback for that one alone: a level of 256
// reads as 96, while the others keep their stored values. The row for Left expects 40 because
// fallback and kept value are equal there.
TEST(ConnectionKeeper, AValueThatDoesNotReadNeverDropsTheRest) {
    const CarryOver kept{true, true, 180, 40, 200, 7};
    const struct {
        const char* key;
        QVariant value;  // none: missing
        CarryOver read;
    } broken[] = {
        {"LastRun/Level", 256, {true, true, 96, 40, 200, 7}},
        {"LastRun/Left", 0, {true, true, 180, 40, 200, 7}},
        {"LastRun/Right", QStringLiteral("rechts"), {true, true, 180, 40, 136, 7}},
        {"LastRun/Field", 10, {true, true, 180, 40, 200, 2}},
        {"LastRun/Webhook", {}, {false, true, 180, 40, 200, 7}},
        {"LastRun/Preview", QStringLiteral("vielleicht"), {true, false, 180, 40, 200, 7}},
    };
    for (const auto& [key, value, read] : broken) {
        // A new rig for each row clears the settings, so one row's spoiled value cannot reach the
        // next.
        Rig rig;
        rig.keeper->lastRun().setCarryOver(kept);
        // The kept values must be stored before one of them is spoiled; written later, they would
        // replace the spoiled one.
        rig.keeper->lastRun().flush();
        {
            // The block ends this object's life before the new run, and its destructor writes out
            // the pending change.
            QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
            if (value.isValid())
                settings.setValue(QString::fromLatin1(key), value);
            else
                settings.remove(QString::fromLatin1(key));
        }
        rig.start();
        // The key in the message tells which row failed, as all of them share this line.
        EXPECT_EQ(rig.keeper->lastRun().carryOver(kFallback), read) << key;
    }
}

}  // namespace
