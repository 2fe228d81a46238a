/*
 * Drives a whole ConnectStream from the outside: tests click its window, copy links, make real
 * webhook and preview calls, and look at the replies, the status texts and the frames that reach a
 * test lamp. StreamRig ties together the lamp, the controller and the stream with its window.
 * Inputs start asynchronously, so a test waits for the status text before it uses a port. The link
 * token lives in the application's settings, which outlast a single rig, so tests that depend on
 * it set or remove it first. The later tests check the window's layout, text sizes and keyboard
 * behaviour.
 */
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/ConnectStream.h"
#include "stream/LinkToken.h"

#include "stream/test/LinkCall.h"
#include "stream/test/PreviewClient.h"
#include "stream/test/ThreadCount.h"

#include "testing/FileSizeLimit.h"
#include "testing/PadTitles.h"
#include "testing/Screenshot.h"
#include "testing/TestLamp.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Port 0 lets the system pick a free port, so tests do not collide with each other or with a
// running program. The real numbers then have to be read from a copied link and from
// previewPort().
constexpr StreamPorts kFreePorts{0, 0};

const QString kReceiving = QStringLiteral("Empfang AN");
const QString kPreviewReady = QStringLiteral("Bereit für ▶ Vorschau in TikFinity");

// The id comes back in the reply, which is why both expected replies below carry "7". The action
// name stays the same in every call: the pad that fires follows the pop-up in the window.
const QByteArray kDoAction =
    R"({"id":"7","request":"DoAction","action":{"name":"Korvo · Geschenk übertragen"},)"
    R"("args":{"username":"anna","tikfinityUsername":"anna_tf"}})";

// Replies are compared as objects, so key order and spacing do not matter. Text that is not a JSON
// object becomes an empty object, which equals neither expected reply.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

const QJsonObject kAccepted = json(QStringLiteral(R"({"status":"ok","id":"7"})"));
const QJsonObject kNotAccepted =
    json(QStringLiteral(R"({"status":"error","id":"7","error":"NOT_ACCEPTED"})"));

// QSettings objects for the same organisation and application share their values within a process,
// so this shows what is set, not what has reached the disk. Tests that care about the disk read
// the file itself.
QVariant storedToken() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
        .value(QStringLiteral("StreamLinkID"));
}

// nullopt removes the entry, which makes the next ConnectStream start like a first run. The
// settings object writes its changes out when it goes out of scope.
void storeToken(const std::optional<QString>& token) {
    QSettings settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
    if (token)
        settings.setValue(QStringLiteral("StreamLinkID"), *token);
    else
        settings.remove(QStringLiteral("StreamLinkID"));
}

// What the pads show on the colour channels 8 to 11 when they start.
bool showsBlaulicht(const TestLamp::Frame& f) {
    return f.channel(8) == 0 && f.channel(9) == 0 && f.channel(10) == 255 && f.channel(11) == 0;
}
// Exact values on all four channels keep the looks apart: this one and showsFinale agree on
// channel 8 (255) and channel 10 (0) and differ only on channels 9 and 11.
bool showsGeschenk1(const TestLamp::Frame& f) {
    return f.channel(8) == 255 && f.channel(9) == 0 && f.channel(10) == 0 && f.channel(11) == 0;
}
bool showsGeschenk2bis99(const TestLamp::Frame& f) {
    return f.channel(8) == 255 && f.channel(9) == 255 && f.channel(10) == 255 && f.channel(11) == 255;
}
bool showsFinale(const TestLamp::Frame& f) {
    return f.channel(8) == 255 && f.channel(9) == 180 && f.channel(10) == 0 && f.channel(11) == 255;
}

// A ConnectStream with its window shown, beside a controller on the test lamp.
class StreamRig {
public:
    explicit StreamRig(StreamPorts ports = kFreePorts) : stream(controller, padTitles, ports) {
        stream.show();
    }

    template <typename Widget>
    Widget* control(const char* name) const {
        // Looks through all descendants by object name and gives null when there is none. text()
        // and click() use the result unchecked, so they need a name that exists in the window.
        return stream.window()->findChild<Widget*>(QString::fromLatin1(name));
    }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QString text(const char* name) const { return control<QLabel>(name)->text(); }

    // As the user ticks or unticks it: on its indicator.
    void click(const char* name) const {
        QCheckBox* box = this->box(name);
        // The point is in the box's own coordinates: 8 pixels from the left edge, halfway down.
        // Without it QTest would click the middle of the widget.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    QPushButton* copyButton(int pad) const {
        // The link buttons all read "Link kopieren", so only the accessible name with the pad's
        // title tells them apart. Pads count from 1 and titles from 0: pad 2 looks for the title
        // at index 1.
        const QString name = QStringLiteral("Link kopieren · ") + padTitles[pad - 1];
        for (QPushButton* button : stream.window()->findChildren<QPushButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }

    // Copying also replaces the text of the "status" label with "Link kopiert · …", so a test that
    // waits for kReceiving must do so before it copies a link.
    QString copyLink(int pad) const {
        QTest::mouseClick(copyButton(pad), Qt::LeftButton);
        return QGuiApplication::clipboard()->text();
    }

    // Ticks both boxes and waits until both inputs report that they are on.
    bool startBoth() const {
        click("toggle");
        click("previewToggle");
        // Both texts must hold in the same poll. Only after this are the ports behind kFreePorts
        // settled.
        return waitUntil(
            [this] { return text("status") == kReceiving && text("previewStatus") == kPreviewReady; });
    }

    bool lampShowed(const std::function<bool(const TestLamp::Frame&)>& look) const {
        return waitUntil([&] {
            // Kept in a local so that begin and end belong to the same list. Any frame in it may
            // match, so a look that later frames have replaced is still found.
            const auto frames = lamp.frames();
            return std::any_of(frames.begin(), frames.end(), look);
        });
    }

    // The order matters: the stream uses the controller, so it is built after it and destroyed
    // before it, and the lamp outlasts both.
    TestLamp lamp;
    Controller controller{dmxProOutput};
    ConnectStream stream;
};

TEST(ConnectStream, LinksUsePort35192AndThePreview8180BeforeAnythingStarts) {
    EXPECT_EQ(StreamPorts{}.webhook, 35192);
    EXPECT_EQ(StreamPorts{}.preview, 8180);
    // The real default ports are harmless here, because no box is ticked and nothing listens. The
    // link must name its port all the same, while previewPort() stays 0.
    StreamRig rig(StreamPorts{});
    const QString link = rig.copyLink(9);
    EXPECT_EQ(link, QStringLiteral("http://127.0.0.1:35192/light/%1/9").arg(storedToken().toString()));
    EXPECT_EQ(rig.text("status"), QStringLiteral("Link kopiert · ALLES AUS"));
    // Plain text as the only format, so that whatever the link is pasted into receives the bare
    // address.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(rig.stream.previewPort(), 0);
}

TEST(ConnectStream, KeepsAValidStoredTokenAndReplacesAnyOther) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        // True when the link must carry the stored text unchanged, letter case included. Otherwise
        // a new token is expected, which must be valid, in upper case and stored.
        bool kept;
    } cases[] = {
        {"none stored", std::nullopt, false},
        {"not a UUID", QStringLiteral("abc"), false},
        {"with braces", QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"), false},
        {"lower case", QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), true},
        {"upper case", QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"), true},
    };
    const QString prefix = QStringLiteral("http://127.0.0.1:35192/light/");
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        storeToken(example.stored);
        // The rig lives only for this statement, so the checks below look at what it left behind
        // in the settings.
        const QString link = StreamRig(StreamPorts{}).copyLink(9);
        ASSERT_TRUE(link.startsWith(prefix) && link.endsWith(QStringLiteral("/9"))) << link.toStdString();
        // The link is prefix + token + "/9": mid() drops the prefix and chopped(2) the two
        // characters at the end.
        const QString token = link.mid(prefix.size()).chopped(2);
        EXPECT_EQ(storedToken().toString(), token);
        if (example.kept) {
            EXPECT_EQ(token, *example.stored);
            continue;
        }
        EXPECT_TRUE(isLinkToken(token)) << token.toStdString();
        EXPECT_EQ(token, token.toUpper());
        // On disk at once, not only in this process.
        QFile file(QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("StreamLinkID=" + token.toLatin1()));
        EXPECT_EQ(StreamRig(StreamPorts{}).copyLink(9), link) << "the next start uses the same token";
    }
}

// Asked from QSettings instead of being put together here, so the cases below block exactly the
// file that the settings use.
QString settingsFile() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).fileName();
}

// Each way the settings file can refuse a new token, made real on disk while the case
// runs. Permission bits do not stop root, who runs the tests here; a folder in the
// file's place and a file size limit (a full disk) stop everybody.
struct UnwritableSettings {
    const char* name;
    // Called when the token has been removed and before the first rig exists; unblock follows once
    // that rig and its successor are gone, and must leave the file writable again.
    void (*block)(const QString& file);
    void (*unblock)(const QString& file);
    // The limit has to last as long as the rigs do, so the test holds it as an object and this
    // row's block and unblock do nothing.
    bool limitFileSize = false;
    bool stopsOnlyUnprivileged = false;
};

const UnwritableSettings kUnwritableSettings[] = {
    {"folder in the file's place",
     [](const QString& file) {
         // The file has to go first, because mkpath cannot make a folder where a file of that name
         // exists.
         QFile::remove(file);
         QDir().mkpath(file);
     },
     [](const QString& file) { QDir(file).removeRecursively(); }},
    {"full disk", [](const QString&) {}, [](const QString&) {}, true},
    {"read-only folder",
     [](const QString& file) {
         // Without write permission on the folder, no file can be created in it or renamed into
         // it. Reading and entering it still work.
         QFile::setPermissions(QFileInfo(file).path(), QFile::ReadOwner | QFile::ExeOwner);
     },
     [](const QString& file) {
         QFile::setPermissions(QFileInfo(file).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
     },
     false, true},
};

TEST(ConnectStream, SaysWhenTheLinkTokenCannotBeStoredAndKeepsItForTheRun) {
    const QString prefix = QStringLiteral("http://127.0.0.1:35192/light/");
    const QString notStored = QStringLiteral("Links nicht speicherbar · gelten nur bis Programmende");
    for (const UnwritableSettings& row : kUnwritableSettings) {
        SCOPED_TRACE(row.name);
        if (row.stopsOnlyUnprivileged && ::geteuid() == 0) {
            std::printf("skipped \"%s\": permission bits do not stop root\n", row.name);
            continue;
        }
        // The row before ended with its token stored. Were it left there, the rig would find a
        // valid token and have nothing to write.
        storeToken(std::nullopt);
        const QString file = settingsFile();
        row.block(file);
        QString link;
        {
            // Declared ahead of the rigs, so it outlasts both of them, and it is destroyed before
            // unblock runs and the later rig tries to store the token.
            std::optional<FileSizeLimit> limit;
            if (row.limitFileSize)
                limit.emplace(8);
            const StreamRig rig(StreamPorts{});
            QLabel* status = rig.control<QLabel>("status");
            EXPECT_EQ(status->text(), notStored);
            // The warning has to fit the label on one line; the same check follows for the longest
            // confirmation, which carries the extra "(bis Programmende)".
            EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
            rig.copyLink(3);  // the widest title
            EXPECT_EQ(status->text(), QStringLiteral("Link kopiert · Geschenk 2–99 Coins (bis Programmende)"));
            EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
            link = rig.copyLink(9);
            EXPECT_TRUE(isLinkToken(link.mid(prefix.size()).chopped(2))) << link.toStdString();
            // The next desk of this run (each connection makes one) hands out the same links.
            const StreamRig next(StreamPorts{});
            EXPECT_EQ(next.copyLink(9), link);
            EXPECT_EQ(next.text("status"), QStringLiteral("Link kopiert · ALLES AUS (bis Programmende)"));
        }
        row.unblock(file);
        // Once the file can be written, the same token goes into it.
        const StreamRig later(StreamPorts{});
        // The ordinary text for a reception that is off, in place of the warning, shows that
        // storing has now worked. The confirmation after copying would no longer tell the two
        // apart.
        EXPECT_EQ(later.text("status"), QStringLiteral("Empfang AUS"));
        EXPECT_EQ(later.copyLink(9), link);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().contains("StreamLinkID=" + link.mid(prefix.size()).chopped(2).toLatin1()));
    }
}

// Takes one link through three situations: 503 while the controller has no lamp, 204 and light
// once it has one, and 000 from the calling side when the reception is off.
TEST(ConnectStream, WebhookCallsOnCopiedLinksFireTheirPads) {
    StreamRig rig;
    rig.click("toggle");
    EXPECT_EQ(rig.text("status"), QStringLiteral("Empfang startet …"));
    ASSERT_TRUE(waitUntil([&] { return rig.text("status") == kReceiving; }));
    EXPECT_TRUE(rig.box("toggle")->isChecked());

    // Copied only after the reception is on, since the system picks the port and the number is
    // known only once the input listens.
    const QString link = rig.copyLink(1);
    EXPECT_EQ(rig.text("status"), QStringLiteral("Link kopiert · Blaulicht"));
    EXPECT_EQ(call(link), QStringLiteral("503")) << "no lamp output is open";

    rig.controller.connect(rig.lamp.path());
    EXPECT_EQ(call(link), QStringLiteral("204"));
    EXPECT_TRUE(rig.lampShowed(showsBlaulicht));

    rig.click("toggle");
    // Unlike switching on, switching off is checked without waiting: the text, the box and the
    // closed port must all be right when the click returns.
    EXPECT_EQ(rig.text("status"), QStringLiteral("Empfang AUS"));
    EXPECT_FALSE(rig.box("toggle")->isChecked());
    EXPECT_EQ(call(link), QStringLiteral("000")) << "nothing listens any more";
}

// The same request is sent three times. What changes the outcome is the state around it: no lamp,
// then a lamp with the pop-up at its initial entry, then another entry chosen.
TEST(ConnectStream, TikFinityTestFiresThePadChosenInThePopUp) {
    StreamRig rig;
    rig.click("previewToggle");
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("Testempfang startet …"));
    ASSERT_TRUE(waitUntil([&] { return rig.text("previewStatus") == kPreviewReady; }));
    EXPECT_TRUE(rig.box("previewToggle")->isChecked());
    PreviewClient client(rig.stream.previewPort());
    ASSERT_TRUE(client.opens());

    EXPECT_EQ(json(client.ask(kDoAction)), kNotAccepted);
    // Read without waiting, so the label must already have changed when the reply is in the
    // client's hands.
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("USB-Ausgang getrennt"));

    rig.controller.connect(rig.lamp.path());
    EXPECT_EQ(json(client.ask(kDoAction)), kAccepted);
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("Letzter Test · Geschenk 1 Coin"));
    EXPECT_TRUE(rig.lampShowed(showsGeschenk1));

    // Entries count from 0 and pads from 1, so index 6 is pad 7. The initial index 1 gave pad 2,
    // "Geschenk 1 Coin", above.
    rig.control<QComboBox>("field")->setCurrentIndex(6);
    EXPECT_EQ(json(client.ask(kDoAction)), kAccepted);
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("Letzter Test · Finale"));
    EXPECT_TRUE(rig.lampShowed(showsFinale));

    rig.click("previewToggle");
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("Testempfang aus"));
    // The client learns of the end of the connection over its socket, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return client.closed(); }));
}

TEST(ConnectStream, ClosedWindowKeepsItsStateAndBothInputsServe) {
    StreamRig rig;
    ASSERT_TRUE(rig.startBoth());
    const QString link = rig.copyLink(3);
    QWidget* window = rig.stream.window();
    // Closing only hides the window. Both inputs must go on serving, which is the difference from
    // stop() in the next test.
    window->close();
    EXPECT_FALSE(window->isVisible());

    rig.controller.connect(rig.lamp.path());
    EXPECT_EQ(call(link), QStringLiteral("204"));
    EXPECT_TRUE(rig.lampShowed(showsGeschenk2bis99));
    PreviewClient client(rig.stream.previewPort());
    ASSERT_TRUE(client.opens());
    EXPECT_EQ(json(client.ask(kDoAction)), kAccepted);

    rig.stream.show();
    // show() brings the same window object back, so pointers to it and its controls stay valid and
    // their state is kept.
    EXPECT_EQ(rig.stream.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(rig.box("toggle")->isChecked());
    EXPECT_TRUE(rig.box("previewToggle")->isChecked());
    // Still the text from the copy: the webhook call made in between fired its pad without
    // changing this label.
    EXPECT_EQ(rig.text("status"), QStringLiteral("Link kopiert · Geschenk 2–99 Coins"));
    EXPECT_EQ(rig.text("previewStatus"), QStringLiteral("Letzter Test · Geschenk 1 Coin"));
}

TEST(ConnectStream, StopClosesTheWindowAndFreesBothPorts) {
    StreamRig rig;
    ASSERT_TRUE(rig.startBoth());
    // The webhook port is taken from a copied link, so this also relies on the link naming the
    // port really in use.
    const auto webhookPort = quint16(QUrl(rig.copyLink(1)).port());
    const quint16 previewPort = rig.stream.previewPort();
    // Zero would make the listen() calls at the end pick any free port, and they would succeed
    // without proving that these two were released.
    ASSERT_NE(webhookPort, 0);
    ASSERT_NE(previewPort, 0);
    PreviewClient client(previewPort);
    ASSERT_TRUE(client.opens());

    rig.stream.stop();
    EXPECT_FALSE(rig.stream.window()->isVisible());
    // An open client must be cut off too, not merely new connections refused.
    EXPECT_TRUE(waitUntil([&] { return client.closed(); }));
    QTcpServer webhook;
    QTcpServer preview;
    EXPECT_TRUE(webhook.listen(QHostAddress::LocalHost, webhookPort));
    EXPECT_TRUE(preview.listen(QHostAddress::LocalHost, previewPort));
}

// What the desk's reception indicator is built on: the status texts of the webhook
// reception and every pad a webhook call or a TikFinity test fired, on the main thread.
TEST(ConnectStream, TellsTheMainThreadOfWebhookStatusAndFiredPads) {
    // Counted as a difference, so threads of that name which exist before this test do not disturb
    // it.
    const qsizetype threadsBefore = threadsNamed("stream.net");
    {
        // The rig has its own block so that it is destroyed before the last count, which then
        // shows that its threads have ended with it.
        StreamRig rig;
        QStringList statuses;
        std::vector<int32_t> fired;
        const auto onMainThread = [] {
            return QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        // With the stream as the context object, the lambda runs in the thread the stream lives in
        // and the connection ends with the stream. The lists are therefore filled on one thread
        // and need no lock.
        QObject::connect(&rig.stream, &ConnectStream::webhookStatusChanged, &rig.stream,
                         [&](const QString& text) {
                             EXPECT_TRUE(onMainThread());
                             statuses << text;
                         });
        QObject::connect(&rig.stream, &ConnectStream::padFired, &rig.stream, [&](int32_t pad) {
            EXPECT_TRUE(onMainThread());
            fired.push_back(pad);
        });
        ASSERT_TRUE(rig.startBoth());
        EXPECT_EQ(threadsNamed("stream.net"), threadsBefore + 2) << "both inputs on the same two threads";
        const QString link = rig.copyLink(4);
        EXPECT_EQ(call(link), QStringLiteral("503"));

        rig.controller.connect(rig.lamp.path());
        EXPECT_EQ(call(link), QStringLiteral("204"));
        // Each input hands its reports over on its own, so the two could arrive in either
        // order: the webhook's first.
        EXPECT_TRUE(waitUntil([&] { return !fired.empty(); }));
        // Exactly one entry: the call answered with 503 must not be reported as a fired pad.
        EXPECT_EQ(fired, (std::vector<int32_t>{4}));
        PreviewClient client(rig.stream.previewPort());
        ASSERT_TRUE(client.opens());
        EXPECT_EQ(json(client.ask(kDoAction)), kAccepted);
        EXPECT_TRUE(waitUntil([&] { return fired.size() >= 2; }));
        // The second entry is pad 2, because the pop-up is still at its initial index 1.
        EXPECT_EQ(fired, (std::vector<int32_t>{4, 2}));
        // Three texts and no more: the preview input's texts do not come through this signal, and
        // neither the refused nor the accepted call adds one.
        EXPECT_EQ(statuses, (QStringList{QStringLiteral("Empfang startet …"), kReceiving,
                                         QStringLiteral("Link kopiert · Geschenk 100+ Coins")}));
    }
    EXPECT_EQ(threadsNamed("stream.net"), threadsBefore);
}

// The window and its texts; re-run on a real X server (StreamWindowOnX11).

TEST(ConnectStreamWindow, HasEveryControlInItsFrame) {
    StreamRig rig;
    QWidget* window = rig.stream.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Connect Stream"));
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->size(), QSize(420, 540));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
    // frames below depend on.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->isVisible());

    // Finds a label or button, check boxes included, by its exact text and gives its frame within
    // its parent. A missing text gives nullopt, so the comparison fails with the text named
    // instead of crashing.
    const auto frameOf = [window](const QString& text) -> std::optional<QRect> {
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            if ((label && label->text() == text) || (button && button->text() == text))
                return widget->geometry();
        }
        return std::nullopt;
    };
    const std::pair<QString, QRect> texts[] = {
        {QStringLiteral("TikFinity-Testempfang"), {20, 13, 360, 25}},
        {QStringLiteral("Lichtfeld"), {23, 50, 70, 22}},
        {QStringLiteral("Testempfang aus"), {23, 81, 375, 23}},
        {QStringLiteral("Stream-Empfang (Webhook-Links)"), {20, 143, 370, 26}},
        {QStringLiteral("Link in die Webhook-Aktion des Events einfügen."), {20, 177, 355, 24}},
        {QStringLiteral("Empfang AUS"), {20, 511, 350, 20}},
    };
    for (const auto& [text, frame] : texts)
        EXPECT_EQ(frameOf(text), frame) << text.toStdString();
    EXPECT_FALSE(rig.box("toggle")->isChecked());
    EXPECT_FALSE(rig.box("previewToggle")->isChecked());

    for (int pad = 1; pad <= 9; ++pad) {
        SCOPED_TRACE(pad);
        // The rows are counted from the lower edge of the 540 pixel window, 33 apart and 22 high.
        // Pad 1 gives 540 - 306 - 22 = 212; pad 9 gives 540 - (306 - 264) - 22 = 476, so it ends
        // at 498, above the status line at 511.
        const int top = 540 - (306 - 33 * (pad - 1)) - 22;
        EXPECT_EQ(frameOf(QStringLiteral("%1   %2").arg(pad).arg(padTitles[pad - 1])),
                  QRect(20, top, 215, 22));
        QPushButton* copy = rig.copyButton(pad);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->text(), QStringLiteral("Link kopieren"));
        EXPECT_EQ(copy->geometry(), QRect(270, top - 3, 124, 27));
    }
    auto* history = rig.control<QPushButton>("history");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->text(), QStringLiteral("Verlauf …"));
    EXPECT_EQ(history->geometry(), QRect(261, 143, 108, 27));
    // Nine link buttons and the history button. Check boxes are not QPushButtons and do not count.
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 10);

    auto* field = rig.control<QComboBox>("field");
    EXPECT_EQ(field->geometry(), QRect(94, 46, 300, 29));
    EXPECT_FALSE(field->isEditable());
    QStringList items;
    for (int i = 0; i < field->count(); ++i)
        items << field->itemText(i);
    EXPECT_EQ(items, padTitles);
    EXPECT_EQ(field->currentIndex(), 1);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Lichtfeld für TikFinity-Test"));

    // QLabel is a QFrame as well, so the labels are in this list too; the shape and the exact
    // geometry pick out the separator.
    const auto lines = window->findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
    const bool separated = std::any_of(lines.begin(), lines.end(), [](const QFrame* line) {
        return line->frameShape() == QFrame::HLine && line->geometry() == QRect(20, 122, 374, 1);
    });
    EXPECT_TRUE(separated);
    // One right edge for the pop-up, the separator and the column of link buttons.
    EXPECT_EQ(rig.copyButton(1)->geometry().right(), field->geometry().right());
}

// Every text the window can show, in the font the platform gives it.
TEST(ConnectStreamWindow, EveryTextFitsItsFrame) {
    StreamRig rig;
    QWidget* window = rig.stream.window();
    // Measures the text as a single line, so a text that would need to wrap counts as too wide.
    const auto fits = [](const QWidget* widget, const QRect& room, const QString& text) {
        const QSize size = widget->fontMetrics().size(Qt::TextSingleLine, text);
        return size.width() <= room.width() && size.height() <= room.height();
    };
    QStringList shown{
        QStringLiteral("Empfang startet …"),
        QStringLiteral("Empfang AN"),
        QStringLiteral("Empfang konnte nicht starten."),
        QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar."),
        QStringLiteral("Testempfang startet …"),
        kPreviewReady,
        QStringLiteral("Testempfang konnte nicht starten."),
        QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar"),
        QStringLiteral("USB-Ausgang getrennt"),
    };
    for (const QString& title : padTitles)
        shown << QStringLiteral("Link kopiert · ") + title << QStringLiteral("Letzter Test · ") + title;
    // Each label is tried with the texts of both inputs, so a text may move from one label to the
    // other without outgrowing it.
    for (QLabel* status : {rig.control<QLabel>("status"), rig.control<QLabel>("previewStatus")})
        for (const QString& text : shown)
            EXPECT_TRUE(fits(status, status->contentsRect(), text)) << text.toStdString();

    for (const QLabel* label : window->findChildren<QLabel*>())
        EXPECT_TRUE(fits(label, label->contentsRect(), label->text())) << label->text().toStdString();
    for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
        // initFrom() copies general state such as the rectangle, font and palette but not the
        // text, which is therefore set by hand. The style then tells how much room is left beside
        // the indicator.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_TRUE(fits(box, room, box->text())) << box->text().toStdString();
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The contents area leaves out the button's border, so a text that fits the outer frame
        // can still be too wide here.
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_TRUE(fits(button, room, button->text()));
    }
    const auto* field = rig.control<QComboBox>("field");
    QStyleOptionComboBox option;
    option.initFrom(field);
    // The part of the pop-up button that shows the chosen title, without the arrow.
    const QRect room =
        field->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, field);
    for (const QString& title : padTitles)
        EXPECT_TRUE(fits(field, room, title)) << title.toStdString();
}

// Streamers hold Space or other keys for push-to-talk: once the mouse has worked the
// window, no key may switch a reception or act on any other control. Keyboard users
// still reach every control with Tab.
TEST(ConnectStreamWindow, NoKeyActsOnAControlAfterAClick) {
    StreamRig rig;
    QWidget* window = rig.stream.window();
    // Key events and focus changes depend on the window being active, so nothing below means
    // anything before that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Gives the window itself when no control has the focus. Comparing with window below therefore
    // means that no control would receive a key.
    const auto focused = [window] { return window->focusWidget() ? window->focusWidget() : window; };
    const auto pressKeys = [&] {
        // Between them these keys can toggle a box, press a button or move the pop-up to another
        // entry.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down})
            QTest::keyClick(focused(), key);
        // Lets effects that are still queued take place before the checks that expect none.
        QCoreApplication::processEvents();
    };

    rig.click("toggle");
    ASSERT_TRUE(waitUntil([&] { return rig.text("status") == kReceiving; }));
    pressKeys();
    EXPECT_TRUE(rig.box("toggle")->isChecked());
    EXPECT_EQ(rig.text("status"), kReceiving);
    EXPECT_FALSE(rig.box("previewToggle")->isChecked());
    EXPECT_EQ(rig.control<QComboBox>("field")->currentIndex(), 1);

    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), rig.box("previewToggle")) << "Tab reaches the first box";
    rig.click("previewToggle");
    ASSERT_TRUE(waitUntil([&] { return rig.text("previewStatus") == kPreviewReady; }));
    EXPECT_EQ(focused(), window) << "a click on the focused box takes the focus back";

    // With no control focused, the first Tab goes to the preview box and the second to the pop-up.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Tab);
    auto* field = rig.control<QComboBox>("field");
    ASSERT_EQ(focused(), field);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // Escape closes the list without choosing, so the index must still be 1 at the end.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(focused(), window) << "nor does the pop-up keep it";

    QPushButton* copy = rig.copyButton(4);
    // The second condition ends the walk at the window's last button if Tab has passed over the
    // wanted one, and the assertion below then fails.
    while (focused() != copy && focused() != window->findChildren<QPushButton*>().last())
        QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), copy);
    rig.copyLink(4);
    EXPECT_EQ(focused(), window) << "nor a link button";
    pressKeys();
    EXPECT_TRUE(rig.box("toggle")->isChecked());
    EXPECT_TRUE(rig.box("previewToggle")->isChecked());
    // The text from the copy is still there, so none of the keys switched the reception or copied
    // another link.
    EXPECT_EQ(rig.text("status"), QStringLiteral("Link kopiert · Geschenk 100+ Coins"));
    EXPECT_EQ(field->currentIndex(), 1);
}

TEST(ConnectStreamWindow, BothInputsOn) {
    StreamRig rig;
    ASSERT_TRUE(rig.startBoth());
    EXPECT_TRUE(rig.box("toggle")->isChecked());
    EXPECT_TRUE(rig.box("previewToggle")->isChecked());
    saveScreenshot(rig.stream.window(), QStringLiteral("connect-stream"));
}

// A port that cannot be opened must show as a reason in the status text and as a box that is no
// longer ticked, for each input on its own.
TEST(ConnectStreamWindow, TakenPortsUntickTheirBoxes) {
    QTcpServer other;
    // Without a port number the system picks a free one. The server lives to the end of the test,
    // so the port stays taken throughout.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    const quint16 taken = other.serverPort();
    // Both inputs get the same occupied port, so neither can start. The expected preview text
    // names 8180 even though another number was passed here.
    StreamRig rig({taken, taken});
    rig.click("toggle");
    rig.click("previewToggle");
    EXPECT_TRUE(waitUntil([&] {
        return rig.text("status") == QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar.") &&
               rig.text("previewStatus") == QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar");
    }));
    EXPECT_FALSE(rig.box("toggle")->isChecked());
    EXPECT_FALSE(rig.box("previewToggle")->isChecked());
    saveScreenshot(rig.stream.window(), QStringLiteral("connect-stream-ports-taken"));
}

}  // namespace
