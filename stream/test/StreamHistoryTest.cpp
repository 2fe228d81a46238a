/*
 * Drives ConnectStream as its surroundings do, with HTTP calls to its links, a WebSocket client
 * and clicks, and checks what the history window then says. HistoryRig sets up the receiver and
 * reads the window through the accessibility tree, so the tests see the text a screen reader gets.
 * Calls and window updates are not simultaneous, which is why most checks wait for a text or a
 * number of lines before they compare. StreamHistory and readinessLines are also tested directly,
 * without a window.
 */
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/ConnectStream.h"
#include "stream/StreamHistory.h"
#include "stream/StreamReadiness.h"

#include "stream/test/LinkCall.h"
#include "stream/test/PreviewCases.h"
#include "stream/test/PreviewClient.h"

#include "testing/PadTitles.h"
#include "testing/QStringPrinter.h"
#include "testing/Screenshot.h"
#include "testing/TestLamp.h"
#include "testing/Wait.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Has the form of a token but is not the receiver's own, so a call with it is reported as an
// unknown link and not merely counted among the other requests.
const QString kOldToken = QStringLiteral("0B5E1F5A-2C57-4E6B-9D7A-51C3B1E0A2F4");

// A ConnectStream whose webhook reception is on, beside a controller on the test lamp.
class HistoryRig {
public:
    // Port 0 lets the system choose a free port, so the tests take the real ones from a copied
    // link and from previewPort().
    HistoryRig() : stream(controller, padTitles, StreamPorts{0, 0}) {
        // Reception is on from here, while the TikFinity test reception stays off until a test
        // clicks its toggle. Waiting for the status text lets a test call a link right away.
        stream.resume({true, false, 1});
        waitUntil([this] {
            return stream.window()->findChild<QLabel*>(QStringLiteral("status"))->text() ==
                   QStringLiteral("Empfang AN");
        });
    }

    // The link as "Link kopieren" gives it.
    QString link(int32_t pad) const {
        // Pads count from 1 and titles from 0, so link(2) looks for the button with padTitles[1].
        // `pad` must therefore be at least 1.
        for (QPushButton* button : stream.window()->findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("Link kopieren · ") + padTitles[pad - 1]) {
                // The link passes through the application's clipboard, whose former content is
                // lost.
                button->click();
                return QGuiApplication::clipboard()->text();
            }
        // No button bears the pad's title.
        return {};
    }

    // The receiver's address with another path, such as an old link's.
    QString withPath(const QString& path) const {
        // Pad 1 is arbitrary here: the link merely supplies the receiver's host and port, and its
        // path is replaced.
        QUrl url(link(1));
        url.setPath(path);
        return url.toString();
    }

    // The lines of the history window as the accessibility tree reads them, newest first.
    QStringList linesRead() {
        // Shown before each reading, since read() passes over invisible nodes and would find
        // nothing in a hidden window. The events processed next bring the window up to date.
        stream.showHistory();
        QCoreApplication::processEvents();
        QStringList lines;
        // The interface may be null; read() then adds no lines.
        read(QAccessible::queryAccessibleInterface(
                 stream.historyWindow()->findChild<QWidget*>(QStringLiteral("history"))),
             lines);
        return lines;
    }

    // Every visible text below `node`, in the tree's order.
    static void read(QAccessibleInterface* node, QStringList& lines) {
        // The test for null is part of the loop's condition, which also covers the first call from
        // linesRead().
        for (int i = 0; node && i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            // Leaves out the whole subtree, not just this node.
            if (!child || child->state().invisible)
                continue;
            if (child->role() == QAccessible::StaticText)
                lines << child->text(QAccessible::Name);
            // Goes down after the node's own text, so a parent's text comes before that of its
            // children.
            read(child, lines);
        }
    }

    // Gives the empty string while the label is hidden, so that callers can poll until the count
    // appears.
    QString othersRead() {
        stream.showHistory();
        QCoreApplication::processEvents();
        // The label is looked up anew each time, after the window has been shown.
        auto* others = stream.historyWindow()->findChild<QLabel*>(QStringLiteral("others"));
        return others->isVisible() ? QAccessible::queryAccessibleInterface(others)->text(QAccessible::Name)
                                   : QString();
    }

    // The order of these members matters: the stream uses the controller, so it is built after it
    // and destroyed before it, and the lamp outlives both.
    TestLamp lamp;
    Controller controller{dmxProOutput};
    ConnectStream stream;
};

// A line without its time, which is checked for its form.
QString withoutTime(const QString& line) {
    // A failure here is recorded, but the function still returns the shortened line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d · ")).match(line).hasMatch())
        << line.toStdString();
    // The time takes 8 characters and " · " another 3, so "12:34:56 · Test" becomes "Test".
    return line.mid(11);
}

struct Outcome {
    const char* name;
    // Prepares the rig before the call; may be null when nothing is needed.
    std::function<void(HistoryRig&)> before;
    // A function rather than a string, because port and token are known only once the rig runs.
    std::function<QString(HistoryRig&)> link;
    QString status;
    QString line;  // without its time; empty when the call is only counted
    // Compared only when `line` is empty; a call that gets a line must leave this count hidden.
    QString others;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class StreamHistoryOutcome : public testing::TestWithParam<Outcome> {};

TEST_P(StreamHistoryOutcome, OneLineForWhatCameOfTheCall) {
    const Outcome& c = GetParam();
    HistoryRig rig;
    if (c.before)
        c.before(rig);
    EXPECT_EQ(call(c.link(rig)), c.status);

    if (c.line.isEmpty()) {
        // Waiting for the count comes first: it shows that the call has reached the window. An
        // empty list before that would prove nothing.
        EXPECT_TRUE(waitUntil([&] { return rig.othersRead() == c.others; }));
        EXPECT_TRUE(rig.linesRead().isEmpty());
        return;
    }
    // ASSERT, because front() below needs a line to exist.
    ASSERT_TRUE(waitUntil([&] { return rig.linesRead().size() == 1; }));
    EXPECT_EQ(withoutTime(rig.linesRead().front()), c.line);
    EXPECT_EQ(rig.othersRead(), QString());
}

// Without this a valid link is answered with 503, as the row lampNotConnected shows.
const auto connectLamp = [](HistoryRig& rig) { rig.controller.connect(rig.lamp.path()); };

// The status tells the caller less than the line tells the user: played, played in the dark and
// held back are all answered with 204. An old token and a foreign path both get 404, yet the first
// gets a line and the second is only counted.
INSTANTIATE_TEST_SUITE_P(
    Calls, StreamHistoryOutcome,
    testing::Values(
        Outcome{"played",
                connectLamp,
                [](HistoryRig& rig) { return rig.link(2); },
                QStringLiteral("204"),
                QStringLiteral("Webhook · Lichtfeld 2 „Geschenk 1 Coin“ · gespielt"),
                {}},
        Outcome{
            "playedInTheDark",
            [](HistoryRig& rig) {
                rig.controller.connect(rig.lamp.path());
                // Brightness 0 is no failure: the pad counts as played, and the line adds that the
                // overall brightness is off.
                rig.controller.brightness(0);
            },
            [](HistoryRig& rig) { return rig.link(3); },
            QStringLiteral("204"),
            QStringLiteral("Webhook · Lichtfeld 3 „Geschenk 2–99 Coins“ · gespielt · Gesamthelligkeit aus"),
            {}},
        Outcome{
            "heldBackWhilePad6Runs",
            [](HistoryRig& rig) {
                rig.controller.connect(rig.lamp.path());
                // Started from the controller, not through a link, so it leaves no line of its own
                // and the held-back call is the single one.
                rig.controller.playPad(6);
            },
            [](HistoryRig& rig) { return rig.link(6); },
            QStringLiteral("204"),
            QStringLiteral("Webhook · Lichtfeld 6 „Ankündigung“ · zurückgehalten („Ankündigung“ läuft noch)"),
            {}},
        Outcome{"lampNotConnected",
                nullptr,
                [](HistoryRig& rig) { return rig.link(4); },
                QStringLiteral("503"),
                QStringLiteral("Webhook · Lichtfeld 4 „Geschenk 100+ Coins“ · Lampe nicht verbunden"),
                {}},
        Outcome{"oldToken",
                connectLamp,
                [](HistoryRig& rig) {
                    return rig.withPath(QStringLiteral("/light/") + kOldToken + QStringLiteral("/2"));
                },
                QStringLiteral("404"),
                QStringLiteral("Webhook · unbekannter Link"),
                {}},
        Outcome{"otherPath",
                connectLamp,
                [](HistoryRig& rig) { return rig.withPath(QStringLiteral("/favicon.ico")); },
                QStringLiteral("404"),
                {},
                QStringLiteral("andere Anfragen: 1")}));

TEST(StreamHistory, KeepsTheLast200NewestFirst) {
    StreamHistory history;
    // The times run from 0 to 200, one event more than the history keeps. Event 0 drops out, which
    // leaves 200 at the front and 1 at the back. The pad number 1 + i % 9 stays within 1 to 9.
    for (int i = 0; i < 201; ++i)
        history.add({i, StreamEvent::Source::webhook, StreamEvent::Kind::played, 1 + i % 9, false});
    ASSERT_EQ(history.events().size(), 200u);
    EXPECT_EQ(history.events().front().at, 200);
    EXPECT_EQ(history.events().back().at, 1) << "the first one is gone";
}

TEST(StreamHistory, LastWebhookCallCountsOnlyCallsFromOutside) {
    StreamHistory history;
    // These events carry the current time as well, so nothing but their source can keep them from
    // counting.
    for (const StreamEvent::Source source : {StreamEvent::Source::test, StreamEvent::Source::preview})
        history.add({QDateTime::currentMSecsSinceEpoch(), source, StreamEvent::Kind::played, 2, false});
    history.countOther();
    EXPECT_EQ(history.secondsSinceWebhook(), std::nullopt);
    // A call with an unknown link plays nothing and names no pad, hence the 0, but it still came
    // from outside and counts.
    history.add({QDateTime::currentMSecsSinceEpoch(), StreamEvent::Source::webhook,
                 StreamEvent::Kind::unknownLink, 0, false});
    EXPECT_EQ(history.secondsSinceWebhook(), 0);
}

// A state and the lines it must give, in their fixed order: lamp, overall brightness, reception,
// TikFinity, last webhook call, holding the connection.
struct Readiness {
    const char* name;
    StreamReadiness state;
    std::vector<QString> shown;
};

void PrintTo(const Readiness& readiness, std::ostream* out) {
    *out << readiness.name;
}

class StreamReadinessLines : public testing::TestWithParam<Readiness> {};

TEST_P(StreamReadinessLines, ShowWhatTheStateIs) {
    std::vector<QString> shown;
    for (const ReadinessLine& line : readinessLines(GetParam().state))
        shown.push_back(line.shown());
    EXPECT_EQ(shown, GetParam().shown);
}

// Brightness turns from a cross to a check mark between 0 and 1. The TikFinity line has three
// forms: reception off, on without a client, and connected. The port is shown even while reception
// is off, and a last call 0 seconds ago differs from none at all.
INSTANTIATE_TEST_SUITE_P(
    States, StreamReadinessLines,
    testing::Values(
        Readiness{"nothingOn",
                  {{false, false}, 96, false, 35192, false, false, std::nullopt},
                  {QStringLiteral("✗ Lampe nicht verbunden"), QStringLiteral("✓ Gesamthelligkeit 96"),
                   QStringLiteral("✗ Stream-Empfang AUS · Port 35192"),
                   QStringLiteral("✗ TikFinity-Testempfang AUS"),
                   QStringLiteral("✗ Noch kein Webhook-Aufruf seit dem Start"),
                   QStringLiteral("✗ Verbindung halten AUS")}},
        Readiness{
            "ready",
            {{true, true}, 255, true, 35192, true, true, 12},
            {QStringLiteral("✓ Lampe verbunden"), QStringLiteral("✓ Gesamthelligkeit 255"),
             QStringLiteral("✓ Stream-Empfang AN · Port 35192"), QStringLiteral("✓ TikFinity verbunden"),
             QStringLiteral("✓ Letzter Webhook-Aufruf: vor 12 s"), QStringLiteral("✓ Verbindung halten AN")}},
        Readiness{
            "masterOffTikFinityAway",
            {{true, false}, 0, true, 40000, true, false, 0},
            {QStringLiteral("✓ Lampe verbunden"),
             QStringLiteral("✗ Gesamthelligkeit aus – Geschenke bleiben dunkel"),
             QStringLiteral("✓ Stream-Empfang AN · Port 40000"),
             QStringLiteral("✗ TikFinity nicht verbunden"),
             QStringLiteral("✓ Letzter Webhook-Aufruf: vor 0 s"), QStringLiteral("✗ Verbindung halten AUS")}},
        Readiness{"lowestLevelStillLights",
                  {{true, false}, 1, false, 35192, false, true, std::nullopt},
                  {QStringLiteral("✓ Lampe verbunden"), QStringLiteral("✓ Gesamthelligkeit 1"),
                   QStringLiteral("✗ Stream-Empfang AUS · Port 35192"),
                   QStringLiteral("✗ TikFinity-Testempfang AUS"),
                   QStringLiteral("✗ Noch kein Webhook-Aufruf seit dem Start"),
                   QStringLiteral("✗ Verbindung halten AUS")}}));

// The window's lines follow what the desk, the shell and both inputs tell it, read as a
// screen reader does; a TikFinity test gets a line of its own.
TEST(StreamHistoryWindow, ReadinessLinesFollowTheStateAndAreReadOut) {
    HistoryRig rig;
    rig.stream.showHistory();
    QWidget* window = rig.stream.historyWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Stream-Verlauf"));
    // The labels are numbered from 1, in the order of readinessLines.
    const auto lineRead = [window](int line) {
        auto* label = window->findChild<QLabel*>(QStringLiteral("readiness%1").arg(line));
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    };
    EXPECT_EQ(lineRead(1), QStringLiteral("✗ Lampe nicht verbunden"));
    EXPECT_EQ(lineRead(3), QStringLiteral("✓ Stream-Empfang AN · Port %1").arg(QUrl(rig.link(1)).port()));

    // Sets what the window says about the lamp, while the rig's controller stays without one. That
    // is why the TikFinity test further down still reports the lamp as not connected.
    rig.stream.setShellReadiness({true, true});
    rig.stream.setMaster(0);
    EXPECT_EQ(lineRead(1), QStringLiteral("✓ Lampe verbunden"));
    EXPECT_EQ(lineRead(2), QStringLiteral("✗ Gesamthelligkeit aus – Geschenke bleiben dunkel"));
    EXPECT_EQ(lineRead(6), QStringLiteral("✓ Verbindung halten AN"));
    EXPECT_EQ(lineRead(5), QStringLiteral("✗ Noch kein Webhook-Aufruf seit dem Start"));
    // No lamp is connected, so nothing lights up, but the call counts as received all the same.
    call(rig.link(5));
    EXPECT_TRUE(
        waitUntil([&] { return lineRead(5) == QStringLiteral("✓ Letzter Webhook-Aufruf: vor 0 s"); }));

    EXPECT_EQ(lineRead(4), QStringLiteral("✗ TikFinity-Testempfang AUS"));
    rig.stream.window()->findChild<QCheckBox*>(QStringLiteral("previewToggle"))->click();
    // Switched on but without a client, the line changes its text and keeps its cross.
    EXPECT_TRUE(waitUntil([&] { return lineRead(4) == QStringLiteral("✗ TikFinity nicht verbunden"); }));
    {
        PreviewClient refused(rig.stream.previewPort(), "https://example.com");
        // opens() waits for the outcome of the handshake, so the refusal is settled before the
        // line is read.
        EXPECT_FALSE(refused.opens());
        EXPECT_EQ(lineRead(4), QStringLiteral("✗ TikFinity nicht verbunden")) << "a page of another origin";
        PreviewClient tikFinity(rig.stream.previewPort());
        ASSERT_TRUE(tikFinity.opens());
        EXPECT_TRUE(waitUntil([&] { return lineRead(4) == QStringLiteral("✓ TikFinity verbunden"); }))
            << "only the client past the Origin screening counts";
        const std::vector<PreviewCase> cases = previewCases();
        // The row is found by its name, so the table may be reordered; the ASSERT below catches a
        // renamed row.
        const auto byName = std::find_if(cases.begin(), cases.end(), [](const PreviewCase& c) {
            return std::string_view(c.name) == "DoActionByName";
        });
        ASSERT_NE(byName, cases.end());
        // Returns after the reply or the end of the connection; the reply's text is checked
        // elsewhere.
        tikFinity.ask(byName->request);
        ASSERT_FALSE(rig.linesRead().isEmpty());
        // The call to pad 5 has already left a line, so the newest one is compared and not the
        // number of lines.
        EXPECT_EQ(withoutTime(rig.linesRead().front()),
                  QStringLiteral("TikFinity-Test · Lichtfeld 2 „Geschenk 1 Coin“ · Lampe nicht verbunden"));
    }
    // The end of the block destroyed both clients and with them their sockets; the line must fall
    // back without the page having said goodbye.
    EXPECT_TRUE(waitUntil([&] { return lineRead(4) == QStringLiteral("✗ TikFinity nicht verbunden"); }));
}

TEST(StreamHistoryWindow, TestlichtCallsTheChosenPadsLinkThroughTheReceiver) {
    HistoryRig rig;
    rig.controller.connect(rig.lamp.path());
    rig.stream.showHistory();
    // The index counts from 0, so 6 selects pad 7, "Finale".
    rig.stream.window()->findChild<QComboBox*>(QStringLiteral("field"))->setCurrentIndex(6);
    auto* testLight = rig.stream.historyWindow()->findChild<QPushButton*>(QStringLiteral("testLight"));
    ASSERT_TRUE(testLight->isEnabled());
    QTest::mouseClick(testLight, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return rig.linesRead().size() == 1; }));
    EXPECT_EQ(withoutTime(rig.linesRead().front()), QStringLiteral("Test · Lichtfeld 7 „Finale“ · gespielt"));
    EXPECT_TRUE(waitUntil([&] {
        // Held in a variable so that begin and end belong to the same list.
        const auto frames = rig.lamp.frames();
        // Searches all recorded frames, not just the latest, since the light may have moved on by
        // the time of the check. The three values must occur in one frame.
        return std::any_of(frames.begin(), frames.end(), [](const TestLamp::Frame& f) {
            return f.channel(8) == 255 && f.channel(9) == 180 && f.channel(11) == 255;
        });
    })) << "Finale reached the lamp";
    EXPECT_EQ(rig.stream.history().secondsSinceWebhook(), std::nullopt) << "a test is no call from outside";

    // A call from outside right after is the stream tool's, not the test's.
    call(rig.link(2));
    // The test's own line is still there, so the call from outside makes two.
    ASSERT_TRUE(waitUntil([&] { return rig.linesRead().size() == 2; }));
    EXPECT_EQ(withoutTime(rig.linesRead().front()),
              QStringLiteral("Webhook · Lichtfeld 2 „Geschenk 1 Coin“ · gespielt"));

    // Switches reception off again; the button must follow at once, without waiting.
    rig.stream.window()->findChild<QCheckBox*>(QStringLiteral("toggle"))->click();
    EXPECT_FALSE(testLight->isEnabled()) << "nothing listens to test";
}

TEST(StreamHistoryWindow, ConnectStreamOpensIt) {
    HistoryRig rig;
    rig.stream.show();
    // Takes the user's way to the window, through the button, where the other tests call
    // showHistory() directly.
    QTest::mouseClick(rig.stream.window()->findChild<QPushButton*>(QStringLiteral("history")),
                      Qt::LeftButton);
    // Must hold before the next line uses the pointer.
    ASSERT_TRUE(rig.stream.historyWindow());
    EXPECT_TRUE(rig.stream.historyWindow()->isVisible());
}

// For a person to look at, at both densities on a real X server (StreamWindowOnX11).
TEST(StreamHistoryWindow, WithLinesOfEveryKind) {
    HistoryRig rig;
    rig.controller.connect(rig.lamp.path());
    rig.stream.setShellReadiness({true, false});
    call(rig.withPath(QStringLiteral("/favicon.ico")));
    // The token is well formed but old, which gives a line, while the request before it only
    // raises the count.
    call(rig.withPath(QStringLiteral("/light/") + kOldToken + QStringLiteral("/4")));
    call(rig.link(2));
    // Pad 6 must be running before its link is called, or the call would be played and not held
    // back.
    rig.controller.playPad(6);
    call(rig.link(6));
    // Two separate settings: this one changes the window's readiness line, the next one the
    // controller's output, which the line for pad 3 reports.
    rig.stream.setMaster(0);
    rig.controller.brightness(0);
    call(rig.link(3));
    // Four of the five calls leave a line and the fifth shows up as the count; the picture is
    // taken once all of them are visible.
    ASSERT_TRUE(waitUntil([&] { return rig.linesRead().size() == 4 && !rig.othersRead().isEmpty(); }));
    saveScreenshot(rig.stream.historyWindow(), QStringLiteral("stream-verlauf"));
}

}  // namespace
