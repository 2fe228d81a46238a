#include "desk/DeskSession.h"
#include "desk/DeskSlider.h"
#include "discovery/InterfaceMonitor.h"
#include "stream/ConnectStreamPanel.h"

#include "app/test/ShellRig.h"
#include "app/test/UsbInterfaces.h"
#include "system/test/FakeLogind.h"

#include "testing/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The whole executable runs under umockdev, started again so before main makes anything.
[[maybe_unused]] const bool underUmockdev = [] {
    runUnderUmockdev(LUMDECK_IOCTL_PASSTHROUGH);
    return true;
}();

const QString kWaiting = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Korvo Lumdeck verbindet von selbst, sobald das Interface wieder da "
    "ist.");
const QString kDisconnected = QStringLiteral("Getrennt · Dunkelbefehl gesendet");

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The answer's status of one webhook call, from a thread of its own: the receiver
// answers on the main thread, which the test keeps running meanwhile.
std::future<int> call(const QUrl& link) {
    return std::async(std::launch::async, [port = link.port(), path = link.path().toStdString()] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[512];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    });
}

ConnectStreamPanel* connectStreamWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<ConnectStreamPanel*>(window))
            return panel;
    return nullptr;
}

// The shell in desk mode under umockdev, on an interface that is plugged in and pulled
// out again, with „Verbindung halten“ on unless a test says otherwise.
class Hold : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).clear();
        keep(true);
    }

    static void keep(bool on) {
        QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
            .setValue(QStringLiteral("KeepConnection"), on);
    }

    // A rig whose lamp, or the one given, is plugged in as the interface, launched.
    std::unique_ptr<ShellRig> launch(const TestLamp* lamp = nullptr) {
        auto rig = std::make_unique<ShellRig>();
        rig->realDiscovery = true;
        rig->streamPorts = {freePort(), freePort()};
        rig->systemBusAddress = systemBusAddress;
        rig->installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
        usb.plug({.node = lamp ? lamp->path() : rig->lamp.path()});
        rig->launch();
        return rig;
    }

    void plug(const ShellRig& rig, const std::string& serial = "A10K1234") {
        usb.plug({.node = rig.lamp.path(), .serial = serial});
    }

    static bool connectedWithDesk(ShellRig& rig) {
        return waitUntil([&] { return rig.shell().desk() && rig.shell().controller().connected(); });
    }

    static DeskSlider* fader(ShellRig& rig, int tag) {
        for (DeskSlider* slider : rig.shell().desk()->window()->findChildren<DeskSlider*>())
            if (slider->tag() == tag)
                return slider;
        return nullptr;
    }

    // Until the interface's arrival has been heard, and the event loop has had its turn
    // with it, so that what did not happen will not happen.
    void settleAfter(const std::function<void()>& change) {
        bool heard = false;
        InterfaceMonitor probe([&](const InterfaceIdentity&) { heard = true; },
                               [](const InterfaceIdentity&) {});
        change();
        ASSERT_TRUE(waitUntil([&] { return heard; }));
        waitUntil([] { return false; }, 300ms);
    }

    // Streams as a streamer sets them up: both boxes ticked, "Ankündigung" for the test.
    static void setUpStream(ShellRig& rig) {
        for (QAbstractButton* button : rig.shell().desk()->window()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Connect Stream"))
                QTest::mouseClick(button, Qt::LeftButton);
        ConnectStreamPanel* panel = connectStreamWindow();
        ASSERT_TRUE(panel);
        panel->field()->setCurrentIndex(5);
        panel->toggle()->click();
        panel->previewToggle()->click();
        ASSERT_TRUE(streaming()) << panel->status()->text().toStdString() << " / "
                                 << panel->previewStatus()->text().toStdString();
    }

    static bool streaming() {
        return waitUntil([] {
            ConnectStreamPanel* panel = connectStreamWindow();
            return panel && panel->status()->text() == QStringLiteral("Empfang AN") &&
                   panel->previewToggle()->isChecked() && panel->toggle()->isChecked();
        });
    }

    std::optional<QString> systemBusAddress;
    UsbInterfaces usb;
};

TEST_F(Hold, TheDeskComesBackWithItsStateAndAWebhookCallFiresItsPad) {
    QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).clear();
    auto rig = launch();
    QAction* keep = rig->shell().window()->menuBar()->actions()[0]->menu()->actions()[0];
    keep->trigger();
    EXPECT_TRUE(QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
                    .value(QStringLiteral("KeepConnection"))
                    .toBool());
    QTest::mouseClick(rig->button("rescan"), Qt::LeftButton);
    ASSERT_TRUE(rig->connect());
    ASSERT_TRUE(rig->shell().desk());

    DeskSlider* master = fader(*rig, 12);
    QTest::mousePress(master, Qt::LeftButton, {}, {90, 120});
    QTest::mouseMove(master, {90, 60});
    QTest::mouseRelease(master, Qt::LeftButton, {}, {90, 60});
    const int level = master->value();
    ASSERT_NE(level, 96);
    QTest::mousePress(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    QTest::mousePress(fader(*rig, 11), Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(fader(*rig, 11), Qt::LeftButton, {}, {206, 18});
    setUpStream(*rig);

    usb.pull();
    EXPECT_TRUE(waitUntil([&] { return !rig->shell().desk(); }));
    EXPECT_TRUE(rig->endedDark(255, 0));
    EXPECT_TRUE(waitUntil([&] { return rig->status() == kWaiting; })) << rig->status().toStdString();

    const size_t before = rig->lamp.frameCount();
    plug(*rig);
    ASSERT_TRUE(connectedWithDesk(*rig));
    const auto first = rig->lamp.waitForFrame(before);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channel(1), 255) << "the bars as they were on the lamp";
    EXPECT_EQ(first->channel(3), 0);
    EXPECT_EQ(fader(*rig, 10)->value(), 255);
    EXPECT_EQ(fader(*rig, 11)->value(), 255);
    EXPECT_EQ(fader(*rig, 12)->value(), level);
    ASSERT_TRUE(streaming());
    EXPECT_EQ(connectStreamWindow()->field()->currentIndex(), 5);
    EXPECT_EQ(rig->status(), QStringLiteral("Verbunden · dunkel · DMX links 255 / rechts 0"));

    for (QPushButton* copy : connectStreamWindow()->findChildren<QPushButton*>())
        if (copy->accessibleName() == QStringLiteral("Link kopieren · Ankündigung"))
            copy->click();
    std::future<int> answer = call(QUrl(QApplication::clipboard()->text()));
    ASSERT_TRUE(waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 204);
    EXPECT_EQ(rig->shell().controller().activePad(), 6);
}

TEST_F(Hold, AnotherInterfaceOnTheSamePortIsNotTakenForTheHeldOne) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    usb.pull();
    ASSERT_TRUE(waitUntil([&] { return !rig->shell().controller().connected(); }));
    const size_t dark = rig->lamp.frameCount();

    settleAfter([&] { plug(*rig, "FT9ZX0B7"); });
    EXPECT_FALSE(rig->shell().controller().connected());
    EXPECT_EQ(rig->lamp.frameCount(), dark);
    EXPECT_EQ(rig->status(), kWaiting);

    usb.pull();
    plug(*rig);
    EXPECT_TRUE(connectedWithDesk(*rig)) << "the held one still comes back";
}

TEST_F(Hold, AWriteThatFailsIsALossAndTheUnitMayComeBackUnderAnotherNode) {
    auto gone = std::make_unique<TestLamp>();
    auto rig = launch(gone.get());
    QTest::mouseClick(rig->button("connect"), Qt::LeftButton);
    ASSERT_TRUE(gone->waitForFrame(0));
    ASSERT_TRUE(rig->shell().desk());

    gone.reset();  // the line breaks: the next frame cannot be written
    EXPECT_TRUE(waitUntil([&] { return rig->status() == kWaiting; })) << rig->status().toStdString();
    EXPECT_EQ(rig->shell().desk(), nullptr);

    usb.pull();
    const TestLamp back;
    usb.plug({.node = back.path()});
    ASSERT_TRUE(connectedWithDesk(*rig));
    EXPECT_TRUE(back.waitForFrame(0));
}

struct UsersWord {
    const char* name;
    std::function<void(ShellRig&)> end;
};

void PrintTo(const UsersWord& word, std::ostream* out) {
    *out << word.name;
}

class HoldEnds : public Hold, public ::testing::WithParamInterface<UsersWord> {};

TEST_P(HoldEnds, WhenTheUserEndsTheConnection) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    GetParam().end(*rig);
    EXPECT_TRUE(rig->endedDark(96, 136));
    usb.pull();
    settleAfter([&] { plug(*rig); });
    EXPECT_FALSE(rig->shell().controller().connected());
    EXPECT_EQ(rig->shell().desk(), nullptr);
    EXPECT_EQ(rig->status(), kDisconnected);
}

INSTANTIATE_TEST_SUITE_P(
    Hold, HoldEnds,
    ::testing::Values(
        UsersWord{"trennen", [](ShellRig& rig) { QTest::mouseClick(rig.button("connect"), Qt::LeftButton); }},
        UsersWord{"closingTheDesk", [](ShellRig& rig) { rig.shell().desk()->window()->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hold, WakingFromSleepConnectsAgain) {
    FakeLogind logind;
    ASSERT_TRUE(logind.running());
    systemBusAddress = logind.address();
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    QTest::mousePress(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    ASSERT_TRUE(waitUntil([&] { return !logind.inhibitors().isEmpty(); }));

    logind.prepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors().isEmpty(); }));
    EXPECT_EQ(rig->shell().desk(), nullptr);
    EXPECT_TRUE(rig->endedDark(255, 136));

    const size_t before = rig->lamp.frameCount();
    logind.prepareForSleep(false);
    ASSERT_TRUE(connectedWithDesk(*rig));
    EXPECT_EQ(rig->lamp.waitForFrame(before)->channel(1), 255);
    EXPECT_EQ(fader(*rig, 10)->value(), 255);
}

struct LastRun {
    const char* name;
    bool trennen;   // the last run ended with the user's "Trennen"
    bool keeping;   // „Verbindung halten“ on
    bool connects;  // the next start connects by itself
};

void PrintTo(const LastRun& run, std::ostream* out) {
    *out << run.name;
}

class HoldAtStart : public Hold, public ::testing::WithParamInterface<LastRun> {};

TEST_P(HoldAtStart, TakesUpARunThatEndedConnected) {
    {
        auto last = launch();
        ASSERT_TRUE(last->connect());
        setUpStream(*last);
        if (GetParam().trennen)
            QTest::mouseClick(last->button("connect"), Qt::LeftButton);
        last->shell().applicationWillTerminate();  // as quitting does
    }
    usb.pull();
    QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
        .setValue(QStringLiteral("KeepConnection"), GetParam().keeping);

    // Under another node this time, as after a restart of the computer.
    auto next = launch();
    if (!GetParam().connects) {
        waitUntil([] { return false; }, 500ms);
        EXPECT_FALSE(next->shell().controller().connected());
        EXPECT_EQ(next->lamp.frameCount(), 0u);
        return;
    }
    ASSERT_TRUE(connectedWithDesk(*next));
    EXPECT_TRUE(streaming()) << "the stream inputs start as they were";
    EXPECT_EQ(connectStreamWindow()->field()->currentIndex(), 5);
}

INSTANTIATE_TEST_SUITE_P(Hold, HoldAtStart,
                         ::testing::Values(LastRun{"endedConnected", false, true, true},
                                           LastRun{"endedWithTrennen", true, true, false},
                                           LastRun{"holdingOff", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
