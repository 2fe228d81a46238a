/*
 * Drives Controller through two kinds of output: a Recorder that keeps frames in memory and can
 * refuse to open or to write, and a TestLamp whose path the real dmxProOutput adapter opens. A
 * test gives a command, then reads the recorded frames, the status text, the bar positions and the
 * active pad. A command's own frame is expected to be there when the call returns and is checked
 * at once, while whatever a tick or a deadline brings about is awaited with eventually(). Frames
 * come from the controller's output thread, so the recorder guards its state with a mutex. The
 * last tests give the controller a positions file in a temporary folder.
 */
#include "dmx/Controller.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using Slots = std::array<uint8_t, kSlotCount>;

// An interface that records every frame and can refuse to open or fail a write.
struct Recorder {
    // Taken by the adapter's callbacks and by the readers below, since the output thread appends
    // frames while the test thread looks at them.
    std::mutex mutex;
    std::vector<Slots> frames;
    std::vector<std::string> opened;
    int closes = 0;
    // The errno opening fails with, 0 to let it succeed. It is set without the lock, so set it
    // before a controller uses the adapter.
    int openError = 0;
    // The next `refusals` frames that `refuses` picks (all when empty) fail with
    // `refusalError` and are not recorded.
    size_t refusals = 0;
    int refusalError = 0;
    std::function<bool(const Slots&)> refuses;
    // Counts over the recorder's whole life; refuse() does not reset it, so a second round adds to
    // the first.
    size_t refused = 0;

    // The callbacks capture this recorder by pointer, so it must outlive the controller that holds
    // the adapter: a controller that is still open sends a dark frame and closes the port from its
    // destructor.
    DMXProOutput adapter() {
        return {[this](const char* path) -> int32_t {
                    std::lock_guard lock(mutex);
                    opened.emplace_back(path);
                    if (openError != 0) {
                        errno = openError;
                        return -1;
                    }
                    // SerialPort takes a handle of zero or more as open. The two callbacks below
                    // ignore its value.
                    return 42;
                },
                [this](int32_t, const uint8_t* slots) -> int32_t {
                    std::lock_guard lock(mutex);
                    Slots frame;
                    // `slots` points into the caller's buffer, so the frame is copied before the
                    // callback returns.
                    std::memcpy(frame.data(), slots, kSlotCount);
                    // A refusal is used up only by a frame that `refuses` picks. With three
                    // refusals for dark frames, blue ones in between are recorded as usual and the
                    // count stays at three.
                    if (refusals > 0 && (!refuses || refuses(frame))) {
                        --refusals;
                        ++refused;
                        errno = refusalError;
                        return -1;
                    }
                    frames.push_back(frame);
                    return 0;
                },
                [this](int32_t) -> int32_t {
                    std::lock_guard lock(mutex);
                    ++closes;
                    return 0;
                }};
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    // Needs at least one recorded frame, since back() on an empty vector is undefined. The copy it
    // returns stays as it is while ticks append more.
    Slots last() {
        std::lock_guard lock(mutex);
        return frames.back();
    }
    // An index past the end throws, through at(), where last() would not notice.
    Slots frame(size_t index) {
        std::lock_guard lock(mutex);
        return frames.at(index);
    }
    int closeCount() {
        std::lock_guard lock(mutex);
        return closes;
    }
    size_t openCount() {
        std::lock_guard lock(mutex);
        return opened.size();
    }
    // The default for `times` lasts longer than a test can run, and refuse(0, 0) lets frames pass
    // again. Leaving out `which` also clears the predicate of an earlier call, so it cannot narrow
    // the new one.
    void refuse(int error, size_t times = SIZE_MAX, std::function<bool(const Slots&)> which = {}) {
        std::lock_guard lock(mutex);
        refusalError = error;
        refusals = times;
        refuses = std::move(which);
    }
    size_t refusedCount() {
        std::lock_guard lock(mutex);
        return refused;
    }
};

// Asks the condition about once a millisecond and stops as soon as it holds, so only a failing
// test spends the whole bound. The condition is asked at least once, even with a bound of zero.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = 10s) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// DMX channels count from 1 and the array from 0, so channel 10 is slots[9]. `number` must lie
// within 1 to 512, as nothing checks it.
uint8_t channel(const Slots& slots, int number) {
    return slots[static_cast<size_t>(number - 1)];
}

// Compares all 512 slots: the bars stand in channels 1 and 3 and the rest must be zero, so one
// light value left over from a scene is enough to make it false.
bool dark(const Slots& slots, uint8_t left, uint8_t right) {
    Slots expected{};
    expected[0] = left;
    expected[2] = right;
    return slots == expected;
}

// `recorder` stands before `controller` because members are destroyed in reverse order, and the
// controller's last frame and close still go to the recorder. The pointer lets a test end the
// controller early with reset().
class ControllerTest : public testing::Test {
protected:
    Recorder recorder;
    std::unique_ptr<Controller> controller = std::make_unique<Controller>(recorder.adapter());
};

// The two values checked first, 96 on the left and 136 on the right, return in the dark frames and
// status texts of the tests that move no bar.
TEST_F(ControllerTest, NewControllerIsClosedWithBuiltInPositions) {
    EXPECT_EQ(controller->positions(), (Positions{96, 136}));
    EXPECT_EQ(controller->status(), "Bereit · Ausgang geschlossen");
    EXPECT_FALSE(controller->connected());
    EXPECT_FALSE(controller->flashing());
    EXPECT_EQ(controller->activePad(), 0);
    EXPECT_EQ(controller->saveNotice(), "");
    EXPECT_FALSE(controller->savePositions());
}

TEST_F(ControllerTest, ConnectSendsTheDarkFrameBeforeReturningThenTicks) {
    // An empty path must not even reach the adapter.
    controller->connect("");
    EXPECT_EQ(recorder.openCount(), 0u);

    controller->connect("/dev/ttyUSB0");
    ASSERT_TRUE(controller->connected());
    // Fatal on failure, because frame(0) below would throw on an empty recording.
    ASSERT_GE(recorder.count(), 1u);
    EXPECT_TRUE(dark(recorder.frame(0), 96, 136));
    EXPECT_EQ(controller->status(), "Verbunden · dunkel · DMX links 96 / rechts 136");
    // No command is given after connect(), so the further frames can only come from ticks.
    EXPECT_TRUE(eventually([&] { return recorder.count() >= 4; }));

    controller->blue();
    controller->connect("/dev/ttyUSB1");  // already open: nothing happens, blue stays
    EXPECT_EQ(recorder.openCount(), 1u);
    EXPECT_EQ(controller->status(), "Verbunden · Blau · DMX links 96 / rechts 136");
}

struct OpenFailure {
    int error;
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup and describes a parameter with it;
// without it the struct would be shown as raw bytes.
void PrintTo(const OpenFailure& failure, std::ostream* out) {
    *out << std::strerror(failure.error) << " → \"" << failure.message << '"';
}

class ControllerOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(ControllerOpenFailure, ReportsTheReason) {
    Recorder recorder;
    recorder.openError = GetParam().error;
    Controller controller(recorder.adapter());
    controller.connect("/dev/ttyUSB0");
    EXPECT_FALSE(controller.connected());
    EXPECT_EQ(controller.status(), GetParam().message);
    EXPECT_EQ(recorder.count(), 0u);
    controller.disconnect();  // nothing open: the failure text stays
    EXPECT_EQ(controller.status(), GetParam().message);
}

// Three groups of errno: no device there, a cable in use (EBUSY or EAGAIN), and the rest, for
// which EACCES stands. The text of the last group carries strerror's words, so the expected string
// is built from the same call.
INSTANTIATE_TEST_SUITE_P(
    Errors, ControllerOpenFailure,
    testing::Values(OpenFailure{ENOENT, "Kabel getrennt. Kabel anschließen und erneut verbinden."},
                    OpenFailure{ENXIO, "Kabel getrennt. Kabel anschließen und erneut verbinden."},
                    OpenFailure{ENODEV, "Kabel getrennt. Kabel anschließen und erneut verbinden."},
                    OpenFailure{EBUSY, "Kabel belegt. In der anderen App freigeben und erneut verbinden."},
                    OpenFailure{EAGAIN, "Kabel belegt. In der anderen App freigeben und erneut verbinden."},
                    OpenFailure{EACCES, std::string("Kabel lässt sich nicht öffnen (") +
                                            std::strerror(EACCES) + "). Anschluss prüfen."}));

TEST_F(ControllerTest, DisconnectSendsDarkFrameAndCloses) {
    controller->connect("/dev/ttyUSB0");
    // A pad is started first, so that the dark frame at the end cannot be the one connect() sent.
    controller->playPad(7);
    controller->disconnect();
    EXPECT_FALSE(controller->connected());
    EXPECT_EQ(recorder.closeCount(), 1);
    EXPECT_TRUE(dark(recorder.last(), 96, 136));
    EXPECT_EQ(controller->status(), "Getrennt · Dunkelbefehl gesendet");
    const size_t frames = recorder.count();
    // Already closed: a second call must neither close the port again nor write another frame.
    controller->disconnect();
    EXPECT_EQ(recorder.closeCount(), 1);
    EXPECT_EQ(recorder.count(), frames);
}

// The status once an open line is lost while writing. It is used for EIO and for EAGAIN, which
// differ only in strerror's words.
std::string interruption(int error) {
    return std::string("USB-Ausgabe unterbrochen (") + std::strerror(error) + ") · erneut verbinden";
}

TEST(ControllerDarkFrame, FailedDarkFrameOnDisconnectReportsTheInterruption) {
    // EAGAIN: a queue that stays full while the dark frame waits for room.
    for (const int error : {EIO, EAGAIN}) {
        SCOPED_TRACE(std::strerror(error));
        Recorder recorder;
        Controller controller(recorder.adapter());
        controller.connect("/dev/ttyUSB0");
        controller.blue();
        // With EIO a tick may meet the refusal before disconnect() does. The expectations hold
        // either way: one close, and the interruption text, which disconnect() leaves alone on a
        // closed port.
        recorder.refuse(error);
        controller.disconnect();
        EXPECT_FALSE(controller.connected());
        EXPECT_EQ(recorder.closeCount(), 1);
        EXPECT_EQ(controller.status(), interruption(error));
    }
}

// The destructor has to wait for room just as disconnect() does, though no status is left to tell
// of it.
TEST(ControllerDarkFrame, DarkFrameWaitsForRoomInAFullQueue) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destructor" : "disconnect");
        Recorder recorder;
        auto controller = std::make_unique<Controller>(recorder.adapter());
        controller->connect("/dev/ttyUSB0");
        controller->blue();
        // Only dark frames are refused, so blue ticks before the end do not use up the three. The
        // dark frame is thus refused three times and recorded on the fourth try.
        recorder.refuse(EAGAIN, 3, [](const Slots& frame) { return dark(frame, 96, 136); });
        if (destroy) {
            controller.reset();
        } else {
            controller->disconnect();
            EXPECT_FALSE(controller->connected());
            EXPECT_EQ(controller->status(), "Getrennt · Dunkelbefehl gesendet");
        }
        EXPECT_EQ(recorder.refusedCount(), 3u);
        EXPECT_TRUE(dark(recorder.last(), 96, 136));
        EXPECT_EQ(recorder.closeCount(), 1);
    }
}

TEST_F(ControllerTest, FrameLeftOutForAFullQueueKeepsTheOutputAndTheNextTickCarriesIt) {
    controller->connect("/dev/ttyUSB0");
    // Picks the first frame that shows blue, once. The frame blue() sends is dropped, and the wait
    // below passes only when a tick sends the look again.
    recorder.refuse(EAGAIN, 1, [](const Slots& frame) { return channel(frame, 10) == 255; });
    controller->blue();
    EXPECT_EQ(recorder.refusedCount(), 1u);
    EXPECT_TRUE(controller->connected());
    EXPECT_TRUE(eventually([&] { return channel(recorder.last(), 10) == 255; }));

    // A stream trigger whose frame is left out still counts as shown.
    recorder.refuse(EAGAIN, 1, [](const Slots& frame) { return channel(frame, 7) == 255; });
    EXPECT_TRUE(controller->triggerStreamPad(8).accepted());
    EXPECT_EQ(recorder.refusedCount(), 2u);
    EXPECT_TRUE(controller->flashing());
    EXPECT_EQ(controller->status(), "STROBO aktiv · DMX links 96 / rechts 136");
}

TEST_F(ControllerTest, LineThatTakesNoFrameForASecondIsClosedWithTheReason) {
    controller->connect("/dev/ttyUSB0");
    controller->blue();
    // One EAGAIN costs a single frame, as in the test above. Here it meets every frame, and the
    // port must close without a command. Only the bound of eventually() limits how long that may
    // take.
    recorder.refuse(EAGAIN);
    ASSERT_TRUE(eventually([&] { return !controller->connected(); }));
    EXPECT_EQ(recorder.closeCount(), 1);
    EXPECT_EQ(controller->status(), interruption(EAGAIN));
    EXPECT_FALSE(controller->triggerStreamPad(1).accepted());
}

TEST_F(ControllerTest, OutputFailureWhileRunningClosesOnceAndAllowsReconnecting) {
    controller->connect("/dev/ttyUSB0");
    controller->blue();
    recorder.refuse(EIO);
    ASSERT_TRUE(eventually([&] { return !controller->connected(); }));
    EXPECT_EQ(recorder.closeCount(), 1);
    EXPECT_EQ(controller->status(), interruption(EIO));
    EXPECT_FALSE(controller->playPad(3, false));

    // Lets frames pass again; otherwise the dark frame of the next connect() would fail as well.
    recorder.refuse(0, 0);
    controller->connect("/dev/ttyUSB0");
    EXPECT_TRUE(controller->connected());
    EXPECT_TRUE(dark(recorder.last(), 96, 136));  // the look was reset by the failure
}

TEST_F(ControllerTest, PadWhoseFrameFailsAnswersFalse) {
    controller->connect("/dev/ttyUSB0");
    // A tick may meet the error before the trigger's own frame does. In both cases the trigger is
    // not accepted and the port ends up closed.
    recorder.refuse(EIO);
    EXPECT_FALSE(controller->triggerStreamPad(2).accepted());
    EXPECT_FALSE(controller->connected());
}

TEST_F(ControllerTest, CommandsWhileClosedChangeNothingButTheLevel) {
    controller->off();
    controller->blue();
    controller->position(10, true);
    controller->playPad(3);
    controller->strobe();
    EXPECT_FALSE(controller->triggerStreamPad(2).accepted());
    EXPECT_FALSE(controller->playPad(9, false));
    // The level is the exception to the rule: set while closed, it is kept, and the first blue
    // frame after connecting shows 200 in channel 6.
    controller->brightness(200);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(controller->positions(), (Positions{96, 136}));
    EXPECT_EQ(controller->activePad(), 0);

    controller->connect("/dev/ttyUSB0");
    controller->blue();
    EXPECT_EQ(channel(recorder.last(), 6), 200);
}

TEST_F(ControllerTest, PadsOutsideOneToNineAreRefused) {
    controller->connect("/dev/ttyUSB0");
    controller->blue();
    // The neighbours of the range on both sides and a negative number. Blue must survive them, so
    // a refused pad may not clear the look on its way out.
    for (const int32_t pad : {0, 10, -1}) {
        EXPECT_FALSE(controller->triggerStreamPad(pad).accepted());
        EXPECT_FALSE(controller->playPad(pad, false));
    }
    EXPECT_EQ(controller->status(), "Verbunden · Blau · DMX links 96 / rechts 136");
}

// What blue() does depends on what is running: over blue it goes dark, over a scene it ends the
// scene and shows blue, and over the strobe it does nothing, so pad 8 stays active.
TEST_F(ControllerTest, BlueTogglesAndNeverInterruptsTheStrobe) {
    controller->connect("/dev/ttyUSB0");
    controller->blue();
    EXPECT_EQ(channel(recorder.last(), 10), 255);
    controller->blue();
    EXPECT_TRUE(dark(recorder.last(), 96, 136));

    controller->playPad(4);
    controller->blue();
    EXPECT_EQ(controller->activePad(), 0);
    EXPECT_EQ(controller->status(), "Verbunden · Blau · DMX links 96 / rechts 136");

    controller->strobe();
    controller->blue();
    EXPECT_TRUE(controller->flashing());
    EXPECT_EQ(controller->activePad(), 8);
    EXPECT_EQ(controller->status(), "STROBO aktiv · DMX links 96 / rechts 136");
}

TEST_F(ControllerTest, BarMovesAreClampedAndLostDuringTheStrobe) {
    controller->connect("/dev/ttyUSB0");
    // The lower limits differ: asked for 0, the left bar stops at 1 while the right one does go to
    // 0.
    controller->position(0, true);
    controller->position(0, false);
    EXPECT_EQ(controller->positions(), (Positions{1, 0}));
    controller->position(70, true);
    controller->position(180, false);

    controller->strobe();
    // These moves must follow strobe() directly, as it lasts only kStrobeSeconds. They are dropped
    // and not kept for later: the dark frame after the strobe still shows 70 and 180.
    controller->position(5, true);
    controller->position(5, false);
    EXPECT_EQ(controller->positions(), (Positions{70, 180}));
    ASSERT_TRUE(eventually([&] { return !controller->flashing(); }));
    EXPECT_TRUE(dark(recorder.last(), 70, 180));
}

TEST_F(ControllerTest, MovingABarDuringSpecialHoldsTheOther) {
    controller->connect("/dev/ttyUSB0");
    controller->playPad(5);
    controller->position(30, false);
    EXPECT_EQ(controller->activePad(), 0);
    // Moving a bar sends nothing, so the frame before it is the scene's last one,
    // wherever in its four seconds the move came.
    const size_t moved = recorder.count();
    const uint8_t held = channel(recorder.frame(moved - 1), 1);
    // 48 and 144 are the left bar's values in this scene, and the moment of the move decides which
    // one is held. The cast is there because a uint8_t would be printed as a character.
    EXPECT_TRUE(held == 48 || held == 144) << int(held);
    ASSERT_TRUE(eventually([&] { return recorder.count() > moved; }));
    EXPECT_EQ(channel(recorder.last(), 1), held);
    EXPECT_EQ(channel(recorder.last(), 3), 30);

    // Moving the held bar as well releases it: the frame is then plain dark with both bars where
    // they were put, 60 and 30.
    controller->position(60, true);
    // Counted after the move, so a frame beyond this count was recorded after it.
    const size_t released = recorder.count();
    ASSERT_TRUE(eventually([&] { return recorder.count() > released; }));
    EXPECT_TRUE(dark(recorder.last(), 60, 30));
}

TEST_F(ControllerTest, StreamTriggersNeverStopWhatIsRunning) {
    controller->connect("/dev/ttyUSB0");
    controller->playPad(6);
    using Kind = StreamOutcome::Kind;
    // The outcome carries the master level even when the trigger is held back, which the 0 below
    // checks.
    controller->brightness(0);
    EXPECT_EQ(controller->triggerStreamPad(6), (StreamOutcome{Kind::heldBack, 0}));
    EXPECT_EQ(controller->activePad(), 6);
    // The same pad from the desk does stop the scene, unlike the stream trigger just before.
    controller->playPad(6);
    EXPECT_EQ(controller->activePad(), 0);
    controller->brightness(96);

    EXPECT_EQ(controller->triggerStreamPad(8), (StreamOutcome{Kind::played, 96}));
    EXPECT_EQ(controller->triggerStreamPad(8), (StreamOutcome{Kind::heldBack, 96}));
    EXPECT_TRUE(controller->flashing());
    // Only a repeat of the running pad is held back. Another pad replaces the strobe, and pad 9
    // switches everything off and still counts as played.
    EXPECT_EQ(controller->triggerStreamPad(3).kind, Kind::played);
    EXPECT_EQ(controller->activePad(), 3);
    EXPECT_EQ(controller->triggerStreamPad(9).kind, Kind::played);
    EXPECT_EQ(controller->activePad(), 0);
    EXPECT_TRUE(dark(recorder.last(), 96, 136));
}

// The fields before `outcome` set up the lamp and the trigger; `outcome` and the one after it are
// what must come of them.
struct AsyncTrigger {
    const char* name;
    bool connect;
    int32_t running;  // pad pressed on the desk before the trigger, 0 for none
    int32_t pad;
    int failure;  // errno of every frame from the trigger on, 0 when they are written
    StreamOutcome::Kind outcome;
    bool strobeOnTheWire;  // when the answer comes, the last frame written shows the strobe
};

void PrintTo(const AsyncTrigger& trigger, std::ostream* out) {
    *out << trigger.name;
}

class ControllerAsyncTrigger : public testing::TestWithParam<AsyncTrigger> {};

constexpr StreamOutcome::Kind kRefused = StreamOutcome::Kind::refused;
constexpr StreamOutcome::Kind kPlayed = StreamOutcome::Kind::played;
constexpr StreamOutcome::Kind kHeldBack = StreamOutcome::Kind::heldBack;

TEST_P(ControllerAsyncTrigger, AnswersOnceOnTheOutputThreadWhenTheTriggerIsApplied) {
    const AsyncTrigger& c = GetParam();
    Recorder recorder;
    Controller controller(recorder.adapter());
    if (c.connect)
        controller.connect("/dev/ttyUSB0");
    if (c.running != 0)
        controller.playPad(c.running);
    if (c.failure != 0)
        recorder.refuse(c.failure);

    // The callback refers to these locals, which are destroyed before the controller. The
    // connected() call below keeps them valid long enough, as it returns only after the callback
    // has run.
    std::mutex mutex;
    std::vector<StreamOutcome::Kind> answers;
    pid_t answeredOn = 0;
    bool strobeOnTheWire = false;
    controller.triggerStreamPad(c.pad, [&](StreamOutcome outcome) {
        // The count is asked first because last() needs a frame, and in the closed case none was
        // ever sent. The recorder is read before the local lock is taken, so the two mutexes are
        // never held together.
        const bool strobe = recorder.count() > 0 && channel(recorder.last(), 7) == 255;
        const std::lock_guard lock(mutex);
        answers.push_back(outcome.kind);
        answeredOn = gettid();
        strobeOnTheWire = strobe;
    });
    // Work reaches the output thread in order, so when this returns the trigger and
    // its answer are done.
    const bool connected = controller.connected();

    const std::lock_guard lock(mutex);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.outcome);
    EXPECT_EQ(answeredOn, controller.outputThreadId());
    EXPECT_EQ(strobeOnTheWire, c.strobeOnTheWire);
    // A frame that fails closes the port, so a case with a failure ends disconnected even though
    // it connected.
    EXPECT_EQ(connected, c.connect && c.failure == 0);
}

// The repeated pad is held back and yet finds the strobe on the wire, because the desk press put
// it there. When the frame fails it is not recorded, so the last one is still dark.
INSTANTIATE_TEST_SUITE_P(Cases, ControllerAsyncTrigger,
                         testing::Values(AsyncTrigger{"closed", false, 0, 8, 0, kRefused, false},
                                         AsyncTrigger{"applied", true, 0, 8, 0, kPlayed, true},
                                         AsyncTrigger{"padZero", true, 0, 0, 0, kRefused, false},
                                         AsyncTrigger{"padTen", true, 0, 10, 0, kRefused, false},
                                         AsyncTrigger{"repeatOfTheRunningPad", true, 8, 8, 0, kHeldBack,
                                                      true},
                                         AsyncTrigger{"frameFails", true, 0, 8, EIO, kRefused, false}));

TEST_F(ControllerTest, SnapshotReportsTheLampInOneGo) {
    struct Step {
        const char* name;
        std::function<void(Controller&)> step;
        Controller::Snapshot expected;
    };
    // The steps share one controller, and each starts where the one before it ended. The left bar
    // moved to 40 in the second step therefore stays at 40 through to the last.
    const Step steps[] = {
        {"new", [](Controller&) {}, {false, false, 0, "Bereit · Ausgang geschlossen", {96, 136}}},
        {"blue after a bar move",
         [](Controller& c) {
             c.connect("/dev/ttyUSB0");
             c.position(40, true);
             c.blue();
         },
         {true, false, 0, "Verbunden · Blau · DMX links 40 / rechts 136", {40, 136}}},
        {"scene",
         [](Controller& c) { c.playPad(6); },
         {true, false, 6, "Verbunden · Szene aktiv · DMX links 40 / rechts 136", {40, 136}}},
        {"strobe",
         [](Controller& c) { c.strobe(); },
         {true, true, 8, "STROBO aktiv · DMX links 40 / rechts 136", {40, 136}}},
        {"disconnected",
         [](Controller& c) { c.disconnect(); },
         {false, false, 0, "Getrennt · Dunkelbefehl gesendet", {40, 136}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.step(*controller);
        // One call for all the fields: asked for one by one, the strobe could run out between two
        // answers and they would not fit together.
        const Controller::Snapshot got = controller->snapshot();
        EXPECT_EQ(got.connected, s.expected.connected);
        EXPECT_EQ(got.flashing, s.expected.flashing);
        EXPECT_EQ(got.activePad, s.expected.activePad);
        EXPECT_EQ(got.status, s.expected.status);
        EXPECT_EQ(got.positions, s.expected.positions);
    }
}

TEST_F(ControllerTest, StrobeEndsAfterOneSecondAndASecondPressStopsIt) {
    controller->connect("/dev/ttyUSB0");
    controller->strobe();
    // Pressed again at once, long before the second is over, so it is this press that ends the
    // strobe. The third strobe() below is left to run out by itself.
    controller->strobe();
    EXPECT_FALSE(controller->flashing());
    EXPECT_TRUE(dark(recorder.last(), 96, 136));

    controller->strobe();
    EXPECT_EQ(channel(recorder.last(), 7), 255);
    ASSERT_TRUE(eventually([&] { return !controller->flashing(); }));
    EXPECT_TRUE(dark(recorder.last(), 96, 136));
    EXPECT_TRUE(controller->connected());
}

TEST_F(ControllerTest, DestroyingAnOpenControllerLeavesTheLampDark) {
    controller->connect("/dev/ttyUSB0");
    controller->blue();
    controller.reset();
    EXPECT_EQ(recorder.closeCount(), 1);
    EXPECT_TRUE(dark(recorder.last(), 96, 136));
    const size_t frames = recorder.count();
    // At thirty frames a second, 100 ms would leave room for about three ticks.
    std::this_thread::sleep_for(100ms);  // nothing may tick after the destructor returned
    EXPECT_EQ(recorder.count(), frames);
}

TEST(ControllerOnTestLamp, StreamsCompleteFramesThirtyTimesASecond) {
    TestLamp lamp;
    Controller controller(dmxProOutput);
    controller.connect(lamp.path());
    ASSERT_TRUE(controller.connected()) << controller.status();
    const auto first = lamp.waitForFrame(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(dark(first->slots, 96, 136));
    controller.playPad(1);

    // Only the ticks send from here on. Ticks never come closer than a period, so 30
    // intervals cannot take much under a second; the upper bound only catches a
    // rate far off 30, never a slow machine.
    const size_t from = lamp.frameCount() + 1;
    const auto start = lamp.waitForFrame(from);
    const auto end = lamp.waitForFrame(from + 30);
    ASSERT_TRUE(start && end);
    const auto span = end->arrived - start->arrived;
    // Thirty intervals should take about one second. The bounds let through rates from 6 frames a
    // second (30 in 5 s) to 60 (30 in 500 ms).
    EXPECT_GT(span, 500ms);
    EXPECT_LT(span, 5s);

    controller.disconnect();
    // The last frame counts as final only once nothing more has come for 200 ms.
    const auto last = lamp.waitForSilence(200ms);
    ASSERT_TRUE(last);
    EXPECT_TRUE(dark(last->slots, 96, 136));
    EXPECT_EQ(lamp.rejected(), 0u);
    EXPECT_EQ(controller.status(), "Getrennt · Dunkelbefehl gesendet");
}

// Both controllers open the same path through the real adapter, so the busy text comes from an
// open that really fails and not from an errno a recorder was told to set.
TEST(ControllerOnTestLamp, SecondControllerFindsTheCableBusy) {
    TestLamp lamp;
    Controller first(dmxProOutput);
    Controller second(dmxProOutput);
    first.connect(lamp.path());
    second.connect(lamp.path());
    EXPECT_TRUE(first.connected());
    EXPECT_FALSE(second.connected());
    EXPECT_EQ(second.status(), "Kabel belegt. In der anderen App freigeben und erneut verbinden.");
}

}  // namespace

namespace {

class ControllerWithPositionsFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's name over the six X, so this must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/lumdeck-controller-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        // Only `root` exists after this. The folder between it and the file is left for
        // savePositions() to create.
        file = root / "MiniSpider FX" / "Defaultposition.plist";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    std::filesystem::path file;
    Recorder recorder;
};

TEST_F(ControllerWithPositionsFile, SavedBarsAreWhereTheNextControllerStarts) {
    {
        // The block destroys this controller before the next one is made, so the bars can reach
        // the second only through the file.
        Controller controller(recorder.adapter(), file);
        EXPECT_FALSE(controller.savePositions());  // not connected: no file, no notice
        EXPECT_EQ(controller.saveNotice(), "");
        EXPECT_FALSE(std::filesystem::exists(file));

        controller.connect("/dev/ttyUSB0");
        controller.position(40, true);
        controller.position(200, false);
        EXPECT_TRUE(controller.savePositions());
        EXPECT_EQ(controller.saveNotice(), "Default gespeichert · links 40 / rechts 200");
        controller.disconnect();
    }
    Controller next(recorder.adapter(), file);
    EXPECT_EQ(next.positions(), (Positions{40, 200}));
    next.connect("/dev/ttyUSB0");
    EXPECT_TRUE(dark(recorder.last(), 40, 200));
    EXPECT_EQ(next.status(), "Verbunden · dunkel · DMX links 40 / rechts 200");
}

TEST_F(ControllerWithPositionsFile, FailedSaveSaysSoAndKeepsTheBars) {
    std::filesystem::create_directories(root);
    // A regular file in the folder's place makes the save fail for whichever user runs the test; a
    // folder without write permission would not stop root.
    std::ofstream(root / "MiniSpider FX") << "a file where the folder belongs";
    Controller controller(recorder.adapter(), file);
    controller.connect("/dev/ttyUSB0");
    EXPECT_FALSE(controller.savePositions());
    EXPECT_TRUE(controller.saveNotice().starts_with("Speichern fehlgeschlagen · "))
        << controller.saveNotice();
    EXPECT_EQ(controller.positions(), (Positions{96, 136}));
}

}  // namespace
