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

InterfaceIdentity unit(std::optional<std::string> serial, std::string usbPort, std::string node) {
    InterfaceIdentity identity;
    identity.serial = std::move(serial);
    identity.usbPort = std::move(usbPort);
    identity.node = std::move(node);
    return identity;
}

// Two units with serial numbers that may swap ports and nodes, two without.
const InterfaceIdentity kA = unit("A1", "1-1", "/dev/ttyUSB0");
const InterfaceIdentity kAElsewhere = unit("A1", "1-4", "/dev/ttyUSB1");
const InterfaceIdentity kB = unit("B2", "1-1", "/dev/ttyUSB0");
const InterfaceIdentity kPlain = unit(std::nullopt, "1-2", "/dev/ttyUSB0");
const InterfaceIdentity kPlainAgain = unit(std::nullopt, "1-2", "/dev/ttyUSB3");
const InterfaceIdentity kPlainElsewhere = unit(std::nullopt, "1-3", "/dev/ttyUSB3");

struct Attempt {
    std::string path;
    int32_t model;
    milliseconds at;

    // By port and model; the times are checked where they matter.
    friend bool operator==(const Attempt& a, const Attempt& b) {
        return a.path == b.path && a.model == b.model;
    }
};

void PrintTo(const Attempt& attempt, std::ostream* out) {
    *out << attempt.path << " model " << attempt.model << " at " << attempt.at.count() << " ms";
}

// A keeper with a clock of its own: time passes only when a test says so, and the waits
// the keeper asks for run then, in order.
class Rig {
public:
    Rig() {
        forget();
        start();
    }
    // Leaves the option off and no run held for the tests after, in the same process.
    ~Rig() {
        keeper.reset();
        forget();
    }

    static void forget() {
        QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
        settings.remove(QStringLiteral("KeepConnection"));
        settings.remove(QStringLiteral("LastRun"));
    }

    // A new run on the same settings, as after a quit, a crash or a kill.
    void start() {
        _waits.clear();
        keeper = std::make_unique<ConnectionKeeper>(
            [this](const std::string& path, int32_t model) {
                attempts.push_back({path, model, _now});
                if (answer)
                    answer(model);
            },
            [this] { return attached; },
            [this](milliseconds delay, std::function<void()> due) {
                _waits.push_back({_now + delay, std::move(due)});
            });
    }

    void pass(milliseconds span) {
        const milliseconds end = _now + span;
        for (;;) {
            const auto next = std::min_element(_waits.begin(), _waits.end(),
                                               [](const Wait& a, const Wait& b) { return a.at < b.at; });
            if (next == _waits.end() || next->at > end)
                break;
            _now = next->at;
            const std::function<void()> due = std::move(next->due);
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

    // The owner's side of an attempt, answering from within the call.
    void succeed(int32_t model) {
        keeper->connected(model, attached.empty() ? std::nullopt : std::optional(attached.front()));
        keeper->attemptEnded();
    }
    void fail() { keeper->attemptEnded(); }

    std::unique_ptr<ConnectionKeeper> keeper;
    std::vector<InterfaceIdentity> attached;
    std::vector<Attempt> attempts;
    std::function<void(int32_t model)> answer;

private:
    struct Wait {
        milliseconds at;
        std::function<void()> due;
    };

    milliseconds _now{0};
    std::vector<Wait> _waits;
};

using Step = std::function<void(Rig&)>;

Step keep(bool on) {
    return [on](Rig& rig) { rig.keeper->setKeepConnection(on); };
}
Step connectTo(const InterfaceIdentity& interface, int32_t model = 1) {
    return [interface, model](Rig& rig) {
        rig.attached = {interface};
        rig.keeper->connected(model, interface);
    };
}
Step pullOut() {
    return [](Rig& rig) {
        rig.attached.clear();
        rig.keeper->lost();
    };
}
Step plugIn(const InterfaceIdentity& interface) {
    return [interface](Rig& rig) {
        rig.attached = {interface};
        rig.keeper->interfaceAdded(interface);
    };
}
Step attach(const InterfaceIdentity& interface) {
    return [interface](Rig& rig) { rig.attached = {interface}; };
}
const Step kLost = [](Rig& rig) { rig.keeper->lost(); };
const Step kTrennen = [](Rig& rig) { rig.keeper->endedByUser(); };
const Step kFailed = [](Rig& rig) { rig.fail(); };
const Step kSleep = [](Rig& rig) { rig.keeper->sleeping(); };
const Step kWake = [](Rig& rig) { rig.keeper->woke(); };
const Step kQuit = [](Rig& rig) { rig.keeper->quitting(); };
const Step kCrash = [](Rig& rig) { rig.start(); };
const Step kLaunch = [](Rig& rig) { rig.keeper->launched(); };
Step pass(milliseconds span) {
    return [span](Rig& rig) { rig.pass(span); };
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<Attempt> attempts;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

class KeeperSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(KeeperSequence, AsksForTheExpectedAttempts) {
    Rig rig;
    for (const Step& step : GetParam().steps)
        step(rig);
    EXPECT_EQ(rig.attempts, GetParam().attempts);
}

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
    {"TrennenEndsTheHolding", {keep(true), connectTo(kA), kTrennen, plugIn(kA)}, {}},
    {"TrennenAfterTheLossEndsTheHoldingToo",
     {keep(true), connectTo(kA), pullOut(), kTrennen, plugIn(kA)},
     {}},
    {"OptionOffNothingHappens", {connectTo(kA), pullOut(), plugIn(kA), kSleep, kWake, pass(seconds(60))}, {}},
    {"OptionTurnedOffWhileWaiting", {keep(true), connectTo(kA), pullOut(), keep(false), plugIn(kA)}, {}},
    {"OptionTurnedOnWhileWaitingTriesAtOnce", {connectTo(kA), kLost, keep(true)}, {{"/dev/ttyUSB0", 1, {}}}},
    {"OneAttemptAtATime",
     {keep(true), connectTo(kA), pullOut(), plugIn(kA), plugIn(kAElsewhere)},
     {{"/dev/ttyUSB0", 1, {}}}},
    {"AFailureWaitsForTheNextEvent",
     {keep(true), connectTo(kA), pullOut(), plugIn(kA), kFailed, pass(seconds(60)), plugIn(kAElsewhere)},
     {{"/dev/ttyUSB0", 1, {}}, {"/dev/ttyUSB1", 1, {}}}},
    {"NeverWhileConnected", {keep(true), connectTo(kA), plugIn(kAElsewhere), kWake, pass(seconds(60))}, {}},
    {"ReturnedBeforeTheLossWasTold",
     {keep(true), connectTo(kA), plugIn(kAElsewhere), kLost},
     {{"/dev/ttyUSB1", 1, {}}}},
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
     {keep(true), [](Rig& rig) { rig.keeper->connected(1, std::nullopt); }, kLost, plugIn(kA), kCrash,
      kLaunch},
     {}},
};

INSTANTIATE_TEST_SUITE_P(ConnectionKeeper, KeeperSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<milliseconds> times(const std::vector<Attempt>& attempts) {
    std::vector<milliseconds> result;
    for (const Attempt& attempt : attempts)
        result.push_back(attempt.at);
    return result;
}

TEST(ConnectionKeeper, WakeRetriesAreSpacedAndEndWithinThirtySeconds) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    rig.keeper->sleeping();
    rig.attached.clear();
    rig.answer = [&](int32_t) { rig.fail(); };
    rig.keeper->woke();
    EXPECT_LE(rig.lastWait(), seconds(30));

    // The node is back after two seconds, but opening it keeps failing.
    rig.pass(seconds(2));
    EXPECT_TRUE(rig.attempts.empty()) << "nothing to try while the unit is away";
    rig.attached = {kA};
    rig.pass(seconds(120));
    const std::vector<milliseconds> expected{seconds(3), seconds(7), seconds(15), seconds(30)};
    EXPECT_EQ(times(rig.attempts), expected);
    EXPECT_EQ(rig.lastWait(), milliseconds(0)) << "nothing left waiting";
}

TEST(ConnectionKeeper, WakeRetriesStopAfterTheReconnection) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    rig.keeper->sleeping();
    int failures = 1;
    rig.answer = [&](int32_t model) {
        if (failures-- > 0)
            rig.fail();
        else
            rig.succeed(model);
    };
    rig.keeper->woke();
    rig.pass(seconds(5));
    EXPECT_EQ(times(rig.attempts), (std::vector<milliseconds>{seconds(1), seconds(3)}));
    EXPECT_FALSE(rig.keeper->waiting());

    // Lost again soon after: the wake's retries are over, the next add is what counts.
    rig.keeper->lost();
    rig.pass(seconds(60));
    EXPECT_EQ(rig.attempts.size(), 2U);
    EXPECT_TRUE(rig.keeper->waiting());
}

TEST(ConnectionKeeper, AnAttemptAnsweredFromWithinLeavesItConnected) {
    Rig rig;
    rig.keeper->setKeepConnection(true);
    connectTo(kA)(rig);
    pullOut()(rig);
    EXPECT_TRUE(rig.keeper->waiting());
    rig.answer = [&](int32_t model) { rig.succeed(model); };
    plugIn(kAElsewhere)(rig);
    plugIn(kAElsewhere)(rig);
    ASSERT_EQ(rig.attempts, (std::vector<Attempt>{{"/dev/ttyUSB1", 1, {}}}));
    EXPECT_FALSE(rig.keeper->waiting());

    // The unit that answered is the one held now, for the next loss as well.
    pullOut()(rig);
    plugIn(kA)(rig);
    EXPECT_EQ(rig.attempts.size(), 2U);
}

TEST(ConnectionKeeper, TheOptionIsKeptInTheSettingsAtOnce) {
    Rig rig;
    EXPECT_FALSE(rig.keeper->keepConnection()) << "off when missing";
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

TEST(ConnectionKeeper, CarryOverOutlivesTheRun) {
    Rig rig;
    EXPECT_EQ(rig.keeper->carryOver(), std::nullopt) << "none kept yet";
    const CarryOver kept{true, false, 180, 40, 200, 7};
    rig.keeper->setCarryOver(kept);
    EXPECT_EQ(rig.keeper->carryOver(), kept);
    rig.start();
    EXPECT_EQ(rig.keeper->carryOver(), kept);
}

TEST(ConnectionKeeper, CarryOverThatDoesNotReadIsNone) {
    const std::pair<const char*, QVariant> broken[] = {
        {"LastRun/Level", 256}, {"LastRun/Left", 0},     {"LastRun/Right", QStringLiteral("rechts")},
        {"LastRun/Field", 10},  {"LastRun/Webhook", {}},
    };
    for (const auto& [key, value] : broken) {
        Rig rig;
        rig.keeper->setCarryOver(CarryOver{});
        {
            QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
            if (value.isValid())
                settings.setValue(QString::fromLatin1(key), value);
            else
                settings.remove(QString::fromLatin1(key));
        }
        rig.start();
        EXPECT_EQ(rig.keeper->carryOver(), std::nullopt) << key;
    }
}

}  // namespace
