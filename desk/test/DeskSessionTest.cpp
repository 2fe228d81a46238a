/*
 * Runs whole desk sessions against a test lamp and checks them from the outside: by mouse and
 * keyboard events, by the frames the lamp receives, by the positions file and by the pixels drawn.
 * A DeskRig holds the lamp, a controller connected to it and a DeskSession; start() comes first,
 * because the rig looks its controls up in the desk's window. The desk then follows the controller
 * through its own input handling or through refresh(), which settlesAt() calls while it waits.
 * Tests that need visible windows or focus also show the window, since start() leaves it hidden.
 */
#include "desk/DeskKey.h"
#include "desk/DeskSession.h"
#include "desk/DeskSlider.h"
#include "desk/DeskSurface.h"
#include "desk/InfoButton.h"
#include "desk/KnobScale.h"
#include "desk/LightPad.h"
#include "desk/SavePlate.h"
#include "desk/StreamLamp.h"
#include "dmx/Controller.h"
#include "dmx/Fixture.h"
#include "dmx/PositionsFile.h"
#include "dmx/SceneEngine.h"

#include "desk/test/Pixels.h"

#include "testing/PadTitles.h"
#include "testing/Screenshot.h"
#include "testing/TestLamp.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString kImages = QStringLiteral(LUMDECK_DESK_IMAGES);

// A connected controller on the test lamp, saving its positions in a folder of its own,
// and a desk started on it from the built desk images.
class DeskRig {
public:
    // The stream inputs on ports the system picks, unless a test names them.
    explicit DeskRig(StreamPorts ports = {0, 0}) : desk(ports) {
        controller.connect(lamp.path());
        // A first frame shows that the output is running, so lampShows() can count on more frames
        // to come.
        EXPECT_TRUE(lamp.waitForFrame(0));
    }

    // Leaving the project out takes the built images, while std::nullopt stands for having no
    // project at all. The callback does nothing but count, so a test can tell one end of the
    // session from none or two.
    bool start(const std::optional<QString>& project = kImages, DeskError* error = nullptr) {
        return desk.start(
            project, controller, [this] { ++ended; }, error);
    }

    template <typename View>
    View* view(int tag) const {
        // Type and tag must both match. The tests use 1 to 9 for the pads, 10 and 11 for the left
        // and right bar, 12 for the knob and 14 for the info key. An unknown tag gives null.
        for (View* candidate : desk.window()->findChildren<View*>())
            if (candidate->tag() == tag)
                return candidate;
        return nullptr;
    }
    LightPad* pad(int n) const { return view<LightPad>(n); }
    DeskSlider* slider(int tag) const { return view<DeskSlider>(tag); }
    QWidget* named(const QString& name) const {
        // A widget's text may change while its accessible name stays: the save plate reads
        // "Gespeichert" for a while and is still found as "Default speichern". The first match
        // wins, so a name should belong to one control.
        for (QWidget* child : desk.window()->findChildren<QWidget*>())
            if (child->accessibleName() == name || child->property("text").toString() == name)
                return child;
        return nullptr;
    }

    // Whether a frame that left the output after `action` matches; a tick already on
    // its way when the action ran may come first.
    bool lampShows(const std::function<void()>& action,
                   const std::function<bool(const TestLamp::Frame&)>& matches) {
        // The count is read before the action, or a frame sent while the action runs could be
        // skipped. With 12 frames received so far, the loop looks at frames 12 to 16; a frame that
        // does not arrive counts as no match, and so the search ends after five tries.
        const size_t before = lamp.frameCount();
        action();
        for (size_t index = before; index < before + 5; ++index) {
            const std::optional<TestLamp::Frame> frame = lamp.waitForFrame(index);
            if (frame && matches(*frame))
                return true;
        }
        return false;
    }

    StreamLamp* streamLamp() const { return desk.window()->findChild<StreamLamp*>(); }

    // The Connect Stream window, once a click has opened it.
    QWidget* connectStream() const {
        // Stream windows are top-level windows of their own, so the search runs over the
        // application instead of the desk. A closed window is no longer visible and gives null,
        // which lets tests ask whether the window is open.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Connect Stream"))
                return top;
        return nullptr;
    }

    bool settlesAt(LightPad* pad, double heat, bool refreshing = true) {
        // The comparison is exact, so a pad still on its way between dark and lit does not count.
        // With refreshing off, the desk has to reach the heat through its own handling of the
        // press; with it on, each round also lets the desk read the controller, which a change
        // made directly on the controller needs.
        return waitUntil([&] {
            if (refreshing)
                desk.refresh();
            return pad->heat() == heat;
        });
    }

    // The order of these members matters: the profile path is built from home, the controller from
    // the profile. Destruction runs the other way round, so the desk goes before the controller it
    // was started on, the controller before the lamp, and the folder last.
    QTemporaryDir home;
    std::filesystem::path profile = std::filesystem::path(home.path().toStdString()) / "positions.plist";
    TestLamp lamp;
    Controller controller{dmxProOutput, profile};
    DeskSession desk;
    int ended = 0;
};

// The share of pixels of two pictures of the same size that differ plainly.
double changedShare(const QImage& a, const QImage& b) {
    // A pixel counts when its most changed channel differs by more than 40: from (10, 10, 10) to
    // (10, 55, 10) is 45 and counts, to (50, 50, 50) is 40 and does not. This keeps slight shifts
    // in shade out of the share. The second picture is read at the first one's coordinates, hence
    // the need for equal sizes.
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue())}) > 40)
                ++changed;
        }
    return static_cast<double>(changed) / (a.width() * a.height());
}

// A point at half the fader's height, so only x decides which value a press on a bar picks.
QPoint at(int x, const QWidget* fader) {
    return {x, fader->height() / 2};
}

TEST(DeskSession, ReportsTheFirstMissingOrDamagedImageAndBuildsNothing) {
    struct Case {
        const char* name;
        std::function<void(QDir&)> spoil;
        const char* first;
    };
    // The second case spoils two images at once: the error has to name gewebe, which shows both
    // that a damaged file counts like a missing one and that the check stops at the first.
    const Case cases[] = {
        {"pad7 missing", [](QDir& dir) { dir.remove(QStringLiteral("pad7.png")); }, "pad7"},
        {"gewebe damaged, info missing",
         [](QDir& dir) {
             QFile gewebe(dir.filePath(QStringLiteral("gewebe.png")));
             // A failed ASSERT returns from this lambda only, not from the test, which would then
             // go on with an unspoilt image.
             ASSERT_TRUE(gewebe.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // The bytes open with the PNG signature, so looking at the file's presence or its
             // first bytes is not enough to notice the damage; the image has to be decoded.
             gewebe.write("\x89PNG\r\n\x1a\n not a picture");
             dir.remove(QStringLiteral("info.png"));
         },
         "gewebe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir project;
        // Each case spoils a fresh copy, which leaves the built images whole for the other case
        // and the other tests.
        for (const QString& file : QDir(kImages).entryList(QDir::Files))
            QFile::copy(QDir(kImages).filePath(file), QDir(project.path()).filePath(file));
        QDir dir(project.path());
        c.spoil(dir);
        DeskRig rig;
        DeskError error;
        EXPECT_FALSE(rig.start(project.path(), &error));
        EXPECT_EQ(error.description,
                  QStringLiteral("Pultgrafik %1 fehlt oder ist beschädigt.").arg(QLatin1String(c.first)));
        EXPECT_EQ(rig.desk.window(), nullptr);
        // Stopping a desk that never started must be harmless and must not report an end.
        rig.desk.stop();
        EXPECT_EQ(rig.ended, 0);
    }
    DeskRig rig;
    EXPECT_FALSE(rig.start(std::nullopt)) << "no project at all";
}

TEST(DeskSession, PlacesTheControlsAtTheirFramesInTheirOrder) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    EXPECT_EQ(window->size(), QSize(920, 532));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvo Lumdeck"));
    EXPECT_FALSE(window->isVisible()) << "the caller shows it";

    struct Control {
        QString name;
        QRect frame;
    };
    // The list runs from the lowest control to the topmost, because Qt keeps sibling widgets in
    // stacking order in children(). The loop below compares each control with the one before it,
    // which is enough to fix the order of the whole list.
    std::vector<Control> order{{QStringLiteral("Connect Stream"), {744, 26, 138, 32}},
                               {QStringLiteral("Stream-Anzeige"), {706, 24, 36, 36}}};
    // The pads form a grid with a step of 181 across and 136 down: 39, 220, 401 and 89, 225, 361.
    // Their size of 170 by 124 leaves gaps of 11 and 12 points.
    const QRect padFrames[] = {{39, 89, 170, 124},  {220, 89, 170, 124},  {401, 89, 170, 124},
                               {39, 225, 170, 124}, {220, 225, 170, 124}, {401, 225, 170, 124},
                               {39, 361, 170, 124}, {220, 361, 170, 124}, {401, 361, 170, 124}};
    for (int n = 1; n <= kPadCount; ++n)
        order.push_back({padTitles[n - 1], padFrames[n - 1]});
    order.push_back({QStringLiteral("Gesamthelligkeit"), {658, 79, 180, 180}});
    order.push_back({QStringLiteral("Leiste links"), {645, 334, 206, 36}});
    order.push_back({QStringLiteral("Leiste rechts"), {645, 415, 206, 36}});
    order.push_back({QStringLiteral("Default speichern"), {655, 474, 182, 30}});
    order.push_back({QStringLiteral("Produktinfo"), {851, 472, 38, 40}});

    // The info card is a DeskSurface as well, so the geometry check makes sure that the one found
    // here is the surface that fills the window.
    const QWidget* surface = window->findChild<DeskSurface*>();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->geometry(), QRect(0, 0, 920, 532));
    QWidget* below = nullptr;
    for (const Control& control : order) {
        SCOPED_TRACE(control.name.toStdString());
        QWidget* widget = rig.named(control.name);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->parentWidget(), surface);
        EXPECT_EQ(widget->geometry(), control.frame);
        // The first control has nothing below it to be compared with.
        if (below) {
            EXPECT_LT(surface->children().indexOf(below), surface->children().indexOf(widget));
        }
        below = widget;
    }
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(rig.pad(n)->toolTip(), padTitles[n - 1]);
        EXPECT_FALSE(rig.pad(n)->legend().isNull());
    }
    EXPECT_EQ(rig.pad(1)->accent(), QColor(0x30, 0x9B, 0xFF));
    EXPECT_EQ(rig.pad(9)->accent(), QColor(0xFF, 0x41, 0x3E));
    EXPECT_EQ(rig.view<InfoButton>(14)->toolTip(), QStringLiteral("Produktinfo"));
}

TEST(DeskSession, StartsTheFadersFromTheController) {
    DeskRig rig;  // the controller's built-in positions: left 96, right 136
    ASSERT_TRUE(rig.start());
    struct Fader {
        int tag, minimum, value;
    };
    // The right bar is shown inverted: position 136 gives 255 - 136 = 119 on the slider. The left
    // bar starts at 1, unlike the other two, so it cannot be drawn down to 0.
    for (const Fader fader : {Fader{12, 0, 96}, Fader{10, 1, 96}, Fader{11, 0, 119}}) {
        SCOPED_TRACE(fader.tag);
        EXPECT_EQ(rig.slider(fader.tag)->minimum(), fader.minimum);
        EXPECT_EQ(rig.slider(fader.tag)->maximum(), 255);
        EXPECT_EQ(rig.slider(fader.tag)->value(), fader.value);
    }
}

TEST(DeskSession, APadPlaysOnTheMouseGoingDownAndLights) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        LightPad* pad = rig.pad(n);
        // The scene's opening frame as the scene engine composes it: bars, strobe
        // and colour channels tell the pads apart (the dimmer ramps in).
        LampState expected;
        // The expected frame comes from the same scene functions and not from fixed numbers, so a
        // changed scene does not break this test. One millisecond into the scene is early enough
        // for its opening values.
        applyPad(expected, n, false, 0);
        Slots slots{};
        composeFrame(expected, 0.001, slots);
        // The button goes down here and comes up only after the checks, so neither the frame nor
        // the light can be owed to the release.
        EXPECT_TRUE(rig.lampShows([&] { QTest::mousePress(pad, Qt::LeftButton, {}, pad->rect().center()); },
                                  [&](const TestLamp::Frame& frame) {
                                      // Channels count from 1 and slots from 0, so channel 7 is
                                      // compared with slots[6]. The channels that are left out do
                                      // not have to match.
                                      for (int channel : {1, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15})
                                          if (frame.channel(channel) !=
                                              slots[static_cast<size_t>(channel - 1)])
                                              return false;
                                      return true;
                                  }));
        // Pad 9 switches everything off, so after it no pad is active and the controller reports
        // 0.
        EXPECT_EQ(rig.controller.activePad(), n == 9 ? 0 : n);
        EXPECT_TRUE(rig.settlesAt(pad, 1.0, false)) << "lit by the press itself";
        QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->rect().center());
        // The scene is ended on the controller itself, without a click on the desk. The wait below
        // therefore refreshes, and the next pad starts with this one dark.
        rig.controller.off();
        EXPECT_TRUE(rig.settlesAt(pad, 0.0));
    }
}

// Near a pad's edge a twitch takes the pointer out and back with the button held; a
// second playPad would switch the running scene or the strobe off again.
TEST(DeskSession, APadPlaysOncePerPressWhereverThePointerWanders) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    for (const Pad running : {Pad::special, Pad::strobe}) {
        SCOPED_TRACE(padNumber(running));
        LightPad* pad = rig.pad(padNumber(running));
        // On a pad 170 wide, the edge point lies at x 158, still on the pad, and the outside point
        // at x 174, just past it.
        const QPoint edge(pad->width() - 12, pad->height() / 2);
        const QPoint outside(pad->width() + 4, pad->height() / 2);
        QTest::mousePress(pad, Qt::LeftButton, {}, edge);
        QTest::mouseMove(pad, outside);
        QTest::mouseMove(pad, edge);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, edge);
        // Read only after the whole round trip: a second play on the way back in would have left
        // another state than the pad that was pressed.
        EXPECT_EQ(rig.controller.activePad(), padNumber(running));
        rig.controller.off();
    }
}

TEST(DeskSession, AllOffLightsBrieflyAndGivesWayToTheNextPad) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    LightPad* allOff = rig.pad(9);
    // The clock starts before the click, so a slow machine can only lengthen the measured time and
    // never make the light seem too short.
    const auto pressed = std::chrono::steady_clock::now();
    QTest::mouseClick(allOff, Qt::LeftButton);
    ASSERT_TRUE(rig.settlesAt(allOff, 1.0, false));
    // This wait refreshes all along, which also shows that reading the controller, where no pad is
    // active, does not cut the light short of the 180 ms checked next.
    EXPECT_TRUE(rig.settlesAt(allOff, 0.0)) << "dark by itself";
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, 180ms);

    // The second round presses another pad while pad 9 is still lit, so its light has to end by
    // that press and not by its own time.
    QTest::mouseClick(allOff, Qt::LeftButton);
    ASSERT_TRUE(rig.settlesAt(allOff, 1.0, false));
    QTest::mouseClick(rig.pad(3), Qt::LeftButton);
    // No refresh but the press's own: pad 3 darkens pad 9 at once.
    EXPECT_TRUE(rig.settlesAt(allOff, 0.0, false));
    EXPECT_TRUE(rig.settlesAt(rig.pad(3), 1.0, false));
}

TEST(DeskSession, TheStrobeHoldsTheBarsButNotTheKnob) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    DeskSlider* left = rig.slider(10);
    DeskSlider* right = rig.slider(11);
    DeskSlider* master = rig.slider(12);
    QTest::mouseClick(rig.pad(8), Qt::LeftButton);
    ASSERT_TRUE(rig.settlesAt(rig.pad(8), 1.0, false));
    EXPECT_FALSE(left->isEnabled());
    EXPECT_FALSE(right->isEnabled());
    EXPECT_TRUE(master->isEnabled());

    // Qt widgets ignore mouse events while disabled, so this press, which would otherwise move the
    // bar, leaves it at 96.
    QTest::mousePress(left, Qt::LeftButton, {}, at(200, left));
    QTest::mouseRelease(left, Qt::LeftButton, {}, at(200, left));
    EXPECT_EQ(left->value(), 96);
    QTest::mousePress(master, Qt::LeftButton, {}, {90, 90});
    QTest::mouseMove(master, {90, 20});
    QTest::mouseRelease(master, Qt::LeftButton, {}, {90, 20});
    // The knob turns by vertical distance, 140 points for the full range of 255. From y 90 up to y
    // 20 is 70 points, or 127.5, which lround takes up to 128, so the value goes from 96 to 224.
    // The press alone does not move it.
    EXPECT_EQ(master->value(), 96 + std::lround(70 * 255 / 140.0));

    // The refresh in this wait lets the desk notice that the strobe is over; only then are the
    // bars expected to answer again.
    EXPECT_TRUE(rig.settlesAt(rig.pad(8), 0.0)) << "the strobe ends after a second";
    EXPECT_TRUE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
}

TEST(DeskSession, BarsSendTheirPositionsTheRightOneInverted) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    struct Case {
        int tag, x, channel, sent;
    };
    // Both ends of each bar, with the channel and value expected at the lamp. The right bar sends
    // 255 minus its value on channel 3, so its right end gives 0 and its left end 255. The left
    // bar sends its value as it is on channel 1, from its minimum of 1 up to 255.
    const Case cases[] = {{11, 206, 3, 0}, {11, 0, 3, 255}, {10, 0, 1, 1}, {10, 206, 1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << " at " << c.x);
        DeskSlider* bar = rig.slider(c.tag);
        EXPECT_TRUE(rig.lampShows(
            [&] {
                // No move is needed: pressing on a bar takes its value straight to the place
                // pressed.
                QTest::mousePress(bar, Qt::LeftButton, {}, at(c.x, bar));
                QTest::mouseRelease(bar, Qt::LeftButton, {}, at(c.x, bar));
            },
            [&](const TestLamp::Frame& frame) { return frame.channel(c.channel) == c.sent; }));
    }
}

// The plate sinks while pressed, then shows the outcome with the controller's whole
// notice as its tooltip and description, and its title again after a moment.
TEST(DeskSession, TheSavePlateWritesThePositionsAndShowsTheOutcome) {
    struct Case {
        const char* what;
        bool writable;
        QString shown;
        SavePlate::Outcome outcome;
        QString noticeStart;
    };
    const Case cases[] = {
        {"written", true, QStringLiteral("Gespeichert"), SavePlate::Outcome::saved,
         QStringLiteral("Default gespeichert · links 128 / rechts 136")},
        {"a folder in the file's place", false, QStringLiteral("Nicht gespeichert"), SavePlate::Outcome::failed,
         QStringLiteral("Speichern fehlgeschlagen · ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeskRig rig;
        if (!c.writable) {
            // A folder with the file's name blocks the write whatever rights the user running the
            // test has.
            ASSERT_TRUE(QDir().mkdir(QString::fromStdString(rig.profile.string())));
        }
        ASSERT_TRUE(rig.start());
        rig.desk.window()->show();
        DeskSlider* left = rig.slider(10);
        // The travel of a bar runs from x 13 to x 193, so 90 points in is the middle. On the left
        // bar's range of 1 to 255 that is 1 + 254 / 2 = 128, the value expected in the notice and
        // in the file. The right position is not touched and stays at 136.
        QTest::mousePress(left, Qt::LeftButton, {}, at(13 + 90, left));
        QTest::mouseRelease(left, Qt::LeftButton, {}, at(13 + 90, left));
        auto* plate = static_cast<SavePlate*>(rig.named(QStringLiteral("Default speichern")));
        ASSERT_TRUE(plate);

        const QImage idle = picture(*plate);
        // setDown() shows the pressed look without a click, so nothing is saved yet and the plate
        // can be compared with its idle picture.
        plate->setDown(true);
        const double pressed = changedShare(idle, picture(*plate));
        plate->setDown(false);
        std::printf("save plate pressed: %.1f %% of its pixels change\n", 100 * pressed);
        EXPECT_GT(pressed, 0.05) << "the press is plain to see";

        QTest::mouseClick(plate, Qt::LeftButton);
        EXPECT_EQ(plate->text(), c.shown);
        EXPECT_EQ(plate->outcome(), c.outcome);
        EXPECT_TRUE(plate->toolTip().startsWith(c.noticeStart)) << plate->toolTip().toStdString();
        EXPECT_EQ(plate->toolTip(), QString::fromStdString(rig.controller.saveNotice()));
        EXPECT_EQ(plate->accessibleDescription(), plate->toolTip());
        // The accessible name must not follow the text, or the plate could not be found by name
        // while it shows an outcome.
        EXPECT_EQ(plate->accessibleName(), QStringLiteral("Default speichern"));
        if (c.writable) {
            // Read back from the disk, so the plate's word alone is not taken for a successful
            // save.
            EXPECT_EQ(readPositions(rig.profile), (Positions{128, 136}));
        }
        // No refresh takes part in this wait: the plate has to bring its title back on its own,
        // and drop the outcome with it.
        EXPECT_TRUE(waitUntil([&] { return plate->text() == QStringLiteral("Default speichern"); }))
            << "the title comes back";
        EXPECT_EQ(plate->outcome(), SavePlate::Outcome::none);
    }
}

TEST(DeskSession, TheInfoKeySwapsTheCardForTheRightHandControls) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    // isVisible() is true only when the parents are visible too, so with the window still hidden
    // every control would seem hidden.
    rig.desk.window()->show();
    QWidget* card = nullptr;
    // The card has the same type as the surface of the whole desk and is told apart by its frame.
    for (auto* surface : rig.desk.window()->findChildren<DeskSurface*>())
        if (surface->geometry() == QRect(607, 95, 292, 368))
            card = surface;
    ASSERT_TRUE(card);
    const QList<QWidget*> rightHand{rig.named(QStringLiteral("Default speichern")), rig.slider(10),
                                    rig.slider(11), rig.slider(12)};
    const QList<QWidget*> staying{rig.pad(1), rig.pad(9), rig.named(QStringLiteral("Connect Stream")),
                                  rig.view<InfoButton>(14)};
    EXPECT_FALSE(card->isVisible());
    // The first click shows the card, the second takes it away again; the right-hand controls have
    // to be visible exactly when the card is not.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "card shown" : "card hidden again");
        QTest::mouseClick(rig.view<InfoButton>(14), Qt::LeftButton);
        EXPECT_EQ(card->isVisible(), shown);
        for (QWidget* control : rightHand)
            EXPECT_EQ(control->isVisible(), !shown) << control->accessibleName().toStdString();
        for (QWidget* control : staying)
            EXPECT_TRUE(control->isVisible());
    }
}

// While the card shows, nothing of the hidden controls may show either: where the card
// does not reach, the desk shows its bare artwork, apart from the controls that stay.
TEST(DeskSession, TheInfoCardLeavesNothingOfTheHiddenControlsInSight) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    window->show();
    auto* surface = window->findChild<DeskSurface*>();
    // Sized in device pixels and then given the window's ratio, so that colourAt() finds the same
    // point in this image as in a picture of the window.
    QImage bare(window->size() * window->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    bare.setDevicePixelRatio(window->devicePixelRatioF());
    // Without the DrawChildren flag, render() paints the surface alone, which gives the artwork as
    // it looks with no control on it.
    surface->render(&bare, QPoint(), QRegion(), QWidget::DrawWindowBackground);

    const QRegion staying = QRegion(QRect(607, 95, 292, 368)) + QRect(744, 26, 138, 32) +
                            QRect(706, 24, 36, 36) + QRect(851, 472, 38, 40);
    // The right-hand plate outside the card: above it (the knob's scale reached up to
    // y 69) and below it (the save plate).
    const QRegion watched = QRegion(QRect(600, 60, 305, 35)) + QRect(600, 463, 305, 60) - staying;
    const auto differs = [&](const QImage& shot) {
        for (const QRect& rect : watched)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    if (!looksLike(colourAt(shot, QPointF(x, y)), colourAt(bare, QPointF(x, y)), 2))
                        return true;
        return false;
    };
    // This check comes first to prove that the bands do show the controls; otherwise finding no
    // difference after the click would mean nothing.
    EXPECT_TRUE(differs(picture(*window))) << "the scale and the save plate show beside the controls";
    QTest::mouseClick(rig.view<InfoButton>(14), Qt::LeftButton);
    // The scale is a widget of its own beside the knob, so hiding the knob does not by itself hide
    // the scale.
    EXPECT_FALSE(window->findChild<KnobScale*>()->isVisible());
    EXPECT_FALSE(differs(picture(*window))) << "and hide with them";
}

// Calls a link as the stream tool does; the status line of the answer.
QByteArray call(const QString& link) {
    const QUrl url(link);
    QTcpSocket socket;
    // Only the link's port and path are used, and the connection always goes to this machine, so
    // the link has to name its port.
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + url.path().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Ends with a full line or with the connection closed, so a refused call does not have to run
    // into the timeout. With no connection or no answer in time the result is empty and fails the
    // callers' comparison with a status line.
    if (!waitUntil([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }))
        return {};
    return socket.readLine().trimmed();
}

QPropertyAnimation* flashOf(StreamLamp* lamp) {
    // The lamp may hold other animations as well, so the one that drives "flash" is picked by its
    // property name.
    for (auto* animation : lamp->findChildren<QPropertyAnimation*>())
        if (animation->propertyName() == "flash")
            return animation;
    return nullptr;
}

// The lamp beside "Connect Stream" follows the webhook reception as the Connect Stream
// window reports it, flashes for a webhook call that fired a pad, and a click on it
// opens the window.
TEST(DeskSession, TheStreamLampShowsWhetherTheStreamIsReceived) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    rig.desk.window()->show();
    StreamLamp* lamp = rig.streamLamp();
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->accessibleName(), QStringLiteral("Stream-Anzeige"));
    EXPECT_EQ(lamp->state(), StreamLamp::State::off);
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Empfang AUS"));
    EXPECT_EQ(lamp->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(lamp, Qt::LeftButton);
    QWidget* stream = rig.connectStream();
    ASSERT_TRUE(stream) << "a click on the lamp opens Connect Stream";
    auto* toggle = stream->findChild<QCheckBox*>(QStringLiteral("toggle"));
    // A check box takes clicks on its indicator and label only. The middle of a wide box may lie
    // beyond both, so the click goes to x 8, near the left end.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return lamp->state() == StreamLamp::State::on; }));
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Empfang AN"));
    EXPECT_EQ(lamp->accessibleDescription(), QStringLiteral("Empfang AN"));

    // Each input has its own copy button, and the accessible name tells them apart. The click puts
    // the link on the clipboard, from where the call below takes it as a user would paste it.
    QPushButton* copy = nullptr;
    for (QPushButton* button : stream->findChildren<QPushButton*>())
        if (button->accessibleName() == QStringLiteral("Link kopieren · Geschenk 1 Coin"))
            copy = button;
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Link kopiert · Geschenk 1 Coin"));
    EXPECT_EQ(lamp->state(), StreamLamp::State::on) << "a copied link leaves the lamp lit";

    // The spy has to be in place before the call, or a flash that ends early would go unseen.
    QSignalSpy flashed(flashOf(lamp), &QAbstractAnimation::finished);
    EXPECT_EQ(call(QGuiApplication::clipboard()->text()), QByteArray("HTTP/1.1 204 No Content"));
    EXPECT_TRUE(waitUntil([&] { return flashed.size() == 1; })) << "one flash for the call";
    EXPECT_EQ(lamp->state(), StreamLamp::State::on);

    // Switching off is checked without waiting, unlike switching on, which may take a moment to
    // report.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_EQ(lamp->state(), StreamLamp::State::off);
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Empfang AUS"));
}

// While reception is on, the lamp opens what came in; with the knob at 0 it warns.
TEST(DeskSession, TheStreamLampOpensTheHistoryAndWarnsOfTheMasterAtZero) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    rig.desk.window()->show();
    StreamLamp* lamp = rig.streamLamp();
    QTest::mouseClick(lamp, Qt::LeftButton);
    ASSERT_TRUE(rig.connectStream());
    auto* toggle = rig.connectStream()->findChild<QCheckBox*>(QStringLiteral("toggle"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return lamp->state() == StreamLamp::State::on; }));
    // Closed so that the later check can show that the click on the lit lamp opens the history and
    // not this window again.
    rig.connectStream()->close();

    DeskSlider* knob = rig.slider(12);
    QTest::mousePress(knob, Qt::LeftButton, {}, {90, 90});
    // 85 points down would take off about 155, more than the 96 the knob starts from, so the value
    // stops at 0.
    QTest::mouseMove(knob, {90, 175});
    QTest::mouseRelease(knob, Qt::LeftButton, {}, {90, 175});
    ASSERT_EQ(knob->value(), 0);
    EXPECT_TRUE(lamp->warns());
    EXPECT_EQ(lamp->accessibleDescription(),
              QStringLiteral("Gesamthelligkeit aus – Geschenke bleiben dunkel"));

    QTest::mouseClick(lamp, Qt::LeftButton);
    QWidget* history = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Stream-Verlauf"))
            history = top;
    ASSERT_TRUE(history) << "a click on the lit lamp opens the history";
    // The same click does something else than at the start of the test, when reception was off and
    // it opened Connect Stream.
    EXPECT_FALSE(rig.connectStream());
    auto* master = history->findChild<QLabel*>(QStringLiteral("readiness2"));
    EXPECT_EQ(master->text(), QStringLiteral("✗ Gesamthelligkeit aus – Geschenke bleiben dunkel"));
}

TEST(DeskSession, TheStreamLampBlinksWhenReceptionFails) {
    QTcpServer other;
    // Another server takes a port first, and the rig is then told to use that very port, so the
    // desk's attempt to listen on it must fail. The second input keeps 0, a port the system picks.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    DeskRig rig({other.serverPort(), 0});
    ASSERT_TRUE(rig.start());
    rig.desk.window()->show();
    QTest::mouseClick(rig.named(QStringLiteral("Connect Stream")), Qt::LeftButton);
    ASSERT_TRUE(rig.connectStream());
    auto* toggle = rig.connectStream()->findChild<QCheckBox*>(QStringLiteral("toggle"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    StreamLamp* lamp = rig.streamLamp();
    ASSERT_TRUE(waitUntil([&] { return lamp->state() == StreamLamp::State::failed; }));
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar."));
    // The toggle falls back by itself after the failure, so the next click is a new attempt and
    // not a switch-off.
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_NE(lamp->state(), StreamLamp::State::on) << "trying again is not yet receiving";
    other.close();
    // The retry above left the toggle on, so the first click takes it back and the second starts
    // an attempt that finds the port free.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return lamp->state() == StreamLamp::State::on; })) << "the port is free now";
}

// A streamer may hold Space for push-to-talk while the desk has the focus: no key may
// act on the desk's keys after a click. Tab still reaches "Connect Stream".
TEST(DeskSession, NoKeyActsOnTheDeskAfterAClick) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Without a focus widget the keys go to the window itself, so that is where the test sends
    // them. The lambda is called anew before each key, because the focus moves during the test.
    const auto focused = [window] { return window->focusWidget() ? window->focusWidget() : window; };
    auto* key = window->findChild<DeskKey*>();
    ASSERT_TRUE(key);
    EXPECT_NE(focused(), key) << "the desk opens holding the focus itself";
    QTest::mouseClick(key, Qt::LeftButton);
    ASSERT_TRUE(rig.connectStream());
    // Connect Stream became a window beside the desk, so it is closed and the desk made active
    // again before asking where the focus lies.
    rig.connectStream()->close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_NE(focused(), key);
    // Space and both Enter keys are the usual keys to press a button, so each would open Connect
    // Stream if the key had kept the focus.
    for (const Qt::Key press : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(focused(), press);
    EXPECT_FALSE(rig.connectStream()) << "no key opened Connect Stream";

    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), key);
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_TRUE(rig.connectStream()) << "from the keyboard it opens";
    rig.connectStream()->close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key holds the focus from Tab at this point, which makes this a harder case than the
    // first click: the focus must actively be taken away.
    QTest::mouseClick(key, Qt::LeftButton);
    ASSERT_TRUE(rig.connectStream());
    rig.connectStream()->close();
    EXPECT_NE(focused(), key) << "a click takes the focus back";
}

// The small print of the desk and the status lines of Connect Stream, measured on the
// pixels as drawn at one pixel per point.
TEST(DeskSession, SmallPrintReachesAContrastOfFourAndAHalf) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    window->show();
    const QImage desk = picture(*window);
    // The boxes below are in points and would miss the print if a point were more than one pixel.
    ASSERT_EQ(desk.devicePixelRatio(), 1);
    struct Print {
        const char* what;
        QRectF box;
    };
    // Measured before the info key is pressed, because the card would cover the two words beside
    // the knob.
    std::vector<Print> prints{
        {"aus", {663, 248, 18, 9}}, {"voll", {815, 248, 19, 9}}, {"Empfang", {661, 37, 47, 11}}};
    for (const int groove : {334, 415})
        for (const int mark : {13, 58, 103, 148, 193})
            prints.push_back({"bar scale mark", QRectF(645 + mark - 1, groove + 33, 3, 4)});
    for (const Print& print : prints) {
        const double ratio = contrast(desk, print.box);
        std::printf("contrast %-15s at (%.0f, %.0f): %.2f\n", print.what, print.box.x(), print.box.y(),
                    ratio);
        EXPECT_GE(ratio, 4.5) << print.what << " at " << print.box.x() << ", " << print.box.y();
    }

    // The info card's quiet lines: version, headings, the closing line.
    QTest::mouseClick(rig.view<InfoButton>(14), Qt::LeftButton);
    const QImage card = picture(*window);
    const Print quiet[] = {{"card version", {629, 152, 62, 9}},
                           {"card heading", {629, 190, 122, 8}},
                           {"card closing", {629, 419, 226, 10}}};
    for (const Print& print : quiet) {
        const double ratio = contrast(card, print.box);
        std::printf("contrast %-15s: %.2f\n", print.what, ratio);
        EXPECT_GE(ratio, 4.5) << print.what;
    }

    QTest::mouseClick(rig.named(QStringLiteral("Connect Stream")), Qt::LeftButton);
    QWidget* stream = rig.connectStream();
    ASSERT_TRUE(stream);
    const QImage shot = picture(*stream);
    for (const char* name : {"status", "previewStatus"}) {
        const auto* line = stream->findChild<QLabel*>(QString::fromLatin1(name));
        const QRect text = line->fontMetrics().boundingRect(line->text());
        // The label may be larger than its text, so the box takes the text's own width and is
        // trimmed to its height: a label 30 high with text 14 high loses 8 at the top and 8 at the
        // bottom. geometry() is relative to the label's parent, so the box fits the picture as
        // long as the label sits directly in the window.
        QRectF box(line->geometry().topLeft(), QSizeF(text.width(), line->height()));
        box.adjust(0, (line->height() - text.height()) / 2.0, 0, -(line->height() - text.height()) / 2.0);
        const double ratio = contrast(shot, box);
        std::printf("contrast %-15s: %.2f\n", name, ratio);
        EXPECT_GE(ratio, 4.5) << name;
    }
}

// Where a pad's pictogram lies on the desk: the bounds of the legend's light strokes
// above its title, placed where the pad draws the legend (its face's centre, one point
// lower when lit).
QRectF pictogramBox(const LightPad& pad, bool lit) {
    const QImage legend = pad.legend();
    // The legend spans 152 points, the pad's 170 less 9 on each side, so its pixel width gives its
    // density: 304 pixels mean 2 per point, and the 62 points above the title are 124 rows.
    const double scale = legend.width() / 152.0;
    QRect strokes;
    for (int y = 0; y < int(62 * scale); ++y)
        for (int x = 0; x < legend.width(); ++x) {
            const QColor pixel = legend.pixelColor(x, y);
            // Faint edges and dark parts are skipped, so the bounds hold the light strokes alone.
            // Uniting with an empty rectangle gives the other one, so the first stroke pixel sets
            // the start.
            if (pixel.alpha() > 200 && pixel.lightness() > 160)
                strokes |= QRect(x, y, 1, 1);
        }
    const QRectF box(strokes.x() / scale, strokes.y() / scale, strokes.width() / scale, strokes.height() / scale);
    // From legend to desk: a stroke at (60, 10) on the pad at (39, 89) lands at (60 + 39 + 9, 10 +
    // 89 + 14) = (108, 113), and at y 114 when lit. Pad coordinates serve as window coordinates
    // because the surface starts at the window's corner.
    return box.translated(pad.geometry().topLeft() + QPointF(9, 14 + (lit ? 1 : 0)));
}

// The cream pictograms on the pads' faces, dark and lit in every accent, measured on
// the pixels as drawn (at the screen's density): the cores of the strokes (the brightest
// tenth of the pictogram's box) against the lightest tenth of the bare face under it.
TEST(DeskSession, PictogramsReachAContrastOfThreeDarkAndLit) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    window->show();
    for (int32_t number = 1; number <= kPadCount; ++number) {
        LightPad* pad = rig.pad(number);
        const QImage legend = pad->legend();
        for (const bool lit : {false, true}) {
            // The heat is set by hand, so both looks are measured without a scene running or an
            // animation to wait for.
            pad->setHeat(lit ? 1.0 : 0.0);
            const QRectF box = pictogramBox(*pad, lit);
            const QImage drawn = picture(*window);
            // The legend is taken off for one picture to see the face it covers, then put back.
            // The box has to be worked out before, since it is read from the legend.
            pad->setLegend(QImage());
            const QImage bare = picture(*window);
            pad->setLegend(legend);
            const double ink = luminanceQuantile(drawn, box, 0.9);
            const double face = luminanceQuantile(bare, box, 0.9);
            // The usual contrast ratio of relative luminances: ink at 0.80 on a face at 0.20 gives
            // 0.85 / 0.25 = 3.4, which passes.
            const double ratio = (ink + 0.05) / (face + 0.05);
            std::printf("contrast pictogram pad %d %s: %.2f\n", number, lit ? "lit " : "dark", ratio);
            EXPECT_GE(ratio, 3.0) << "pad " << number << (lit ? " lit" : " dark");
        }
        // Dark again, so every pad is measured with its neighbours unlit.
        pad->setHeat(0);
    }
}

TEST(DeskSession, ClosingTheWindowCallsBackOnceAndEndsStreamReception) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    rig.desk.window()->show();
    QTest::mouseClick(rig.named(QStringLiteral("Connect Stream")), Qt::LeftButton);
    // The session may delete the window when it ends, and a QPointer then turns null where a plain
    // pointer would dangle.
    QPointer<QWidget> stream;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Connect Stream"))
            stream = top;
    EXPECT_TRUE(stream) << "the button opens the Connect Stream window";
    const QPointer<QWidget> window = rig.desk.window();
    window->close();
    EXPECT_EQ(rig.ended, 1);
    // The desk lets go of the window at once, while the widget itself may live on until events are
    // processed, so its end is waited for.
    EXPECT_EQ(rig.desk.window(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); })) << "dropped";
    rig.desk.stop();
    EXPECT_EQ(rig.ended, 1) << "stop never calls back";
    // Hidden or deleted are both fine; what matters is that no stream window outlives the desk on
    // the screen.
    EXPECT_TRUE(stream.isNull() || !stream->isVisible()) << "the Connect Stream window ends";
}

TEST(DeskSession, StopClosesTheWindowWithoutCallingBack) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    rig.desk.window()->show();
    const QPointer<QWidget> window = rig.desk.window();
    rig.desk.stop();
    // Unlike after a close by the user, the widget is gone as soon as stop() returns, so nothing
    // is waited for here.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(rig.ended, 0);
    rig.desk.refresh();  // a stopped desk has nothing to refresh
    // A second stop has to be harmless too.
    rig.desk.stop();
}

// The desk as a person sees it: dark, with a pad lit, with the light accents lit, the
// save plate pressed and after a save, during the strobe, with the info
// card, its stream lamp off, on, flashing and failed, and beside it the Connect Stream
// window; run again under Xvfb at scale 1 and 2.
TEST(DeskWindow, Screenshots) {
    DeskRig rig;
    ASSERT_TRUE(rig.start());
    QWidget* window = rig.desk.window();
    // Kept near the corner of the screen, which leaves room for the Connect Stream window on the
    // right.
    window->move(24, 24);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    saveScreenshot(window, QStringLiteral("desk-dark"));

    LightPad* special = rig.pad(padNumber(Pad::special));
    QTest::mouseClick(special, Qt::LeftButton);
    ASSERT_TRUE(rig.settlesAt(special, 1.0, false));
    saveScreenshot(window, QStringLiteral("desk-pad-lit"));

    // The light accents side by side, as their pictograms must read on them.
    special->setHeat(0);
    for (const Pad lit : {Pad::giftFewCoins, Pad::announcement, Pad::finale, Pad::strobe})
        rig.pad(padNumber(lit))->setHeat(1);
    saveScreenshot(window, QStringLiteral("desk-pads-3-6-7-8-lit"));
    for (const Pad lit : {Pad::giftFewCoins, Pad::announcement, Pad::finale, Pad::strobe})
        rig.pad(padNumber(lit))->setHeat(0);

    auto* plate = static_cast<SavePlate*>(rig.named(QStringLiteral("Default speichern")));
    plate->setDown(true);
    saveScreenshot(window, QStringLiteral("desk-saving"));
    plate->setDown(false);
    // The outcome is handed to the plate directly, so both looks are pictured without writing a
    // file or having to make a save fail.
    plate->showOutcome(true, QString::fromStdString(rig.controller.saveNotice()));
    saveScreenshot(window, QStringLiteral("desk-saved"));
    plate->showOutcome(false, QStringLiteral("Speichern fehlgeschlagen"));
    saveScreenshot(window, QStringLiteral("desk-not-saved"));

    QTest::mouseClick(rig.view<InfoButton>(14), Qt::LeftButton);
    saveScreenshot(window, QStringLiteral("desk-info"));
    // The second click puts the card away, so the right-hand controls are back for the pictures
    // that follow.
    QTest::mouseClick(rig.view<InfoButton>(14), Qt::LeftButton);

    LightPad* strobe = rig.pad(padNumber(Pad::strobe));
    QTest::mouseClick(strobe, Qt::LeftButton);
    ASSERT_TRUE(rig.settlesAt(strobe, 1.0, false));
    ASSERT_TRUE(rig.settlesAt(special, 0.0, false)) << "the strobe took over";
    saveScreenshot(window, QStringLiteral("desk-strobe"));
    // Waits for the strobe to run out, so its light is not in the pictures with the stream.
    EXPECT_TRUE(rig.settlesAt(strobe, 0.0));

    QTest::mouseClick(rig.named(QStringLiteral("Connect Stream")), Qt::LeftButton);
    QWidget* stream = rig.connectStream();
    ASSERT_TRUE(stream) << "the button opens the Connect Stream window";
    stream->move(window->frameGeometry().right() + 24, 24);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stream));
    auto* toggle = stream->findChild<QCheckBox*>(QStringLiteral("toggle"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    StreamLamp* lamp = rig.streamLamp();
    ASSERT_TRUE(waitUntil([&] { return lamp->state() == StreamLamp::State::on; }));
    saveScreenshot(window, QStringLiteral("desk-stream-on"));
    saveScreenScreenshot({window, stream}, QStringLiteral("desk-with-connect-stream"));

    // A real call flashes the lamp; its picture is taken at a set point of the flash.
    QPushButton* copy = nullptr;
    for (QPushButton* button : stream->findChildren<QPushButton*>())
        if (button->accessibleName() == QStringLiteral("Link kopieren · Special"))
            copy = button;
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    QSignalSpy flashed(flashOf(lamp), &QAbstractAnimation::finished);
    EXPECT_EQ(call(QGuiApplication::clipboard()->text()), QByteArray("HTTP/1.1 204 No Content"));
    // The flash must be over before one is set by hand, or the running animation would overwrite
    // the value.
    ASSERT_TRUE(waitUntil([&] { return flashed.size() == 1; }));
    // The panel's poll would light the pad the call started.
    rig.settlesAt(special, 1.0);
    lamp->setFlash(0.8);
    saveScreenshot(window, QStringLiteral("desk-stream-flash"));
    lamp->setFlash(0);

    DeskSlider* knob = rig.slider(12);
    // The same drag as in the test of the history: 85 points down from the start take the knob to
    // 0.
    QTest::mousePress(knob, Qt::LeftButton, {}, {90, 90});
    QTest::mouseMove(knob, {90, 175});
    QTest::mouseRelease(knob, Qt::LeftButton, {}, {90, 175});
    ASSERT_TRUE(lamp->warns());
    saveScreenshot(window, QStringLiteral("desk-stream-master-off"));

    // The state comes first because entering it may start the blinking; then the animations are
    // stopped, and only after that does the blink value set by hand hold still for the picture.
    lamp->setState(StreamLamp::State::failed);
    for (auto* animation : lamp->findChildren<QPropertyAnimation*>())
        animation->stop();
    lamp->setBlink(1);
    saveScreenshot(window, QStringLiteral("desk-stream-failed"));
}

}  // namespace
