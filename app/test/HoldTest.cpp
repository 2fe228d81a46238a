/*
 * Drives the whole shell, and in one suite the real program as a process of its own, against
 * emulated USB interfaces and a test lamp, to check when a lost or ended connection is taken up
 * again. Hold does the plugging, launching and waiting; the tests pull or plug a unit, let the
 * event loop run until the shell reacts, and compare the lamp's frames, the faders, the status
 * text and the stored settings. Those settings carry state from one run to the next, so they are
 * cleared before each test. The parameterized suites run one body over several ways of ending a
 * connection.
 */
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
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

// The tests compare these with the status as whole strings, so a new wording in the shell has to
// be repeated here.
const QString kWaiting = QStringLiteral(
    "Verbindung zur Lampe unterbrochen. Korvo Lumdeck verbindet von selbst, sobald das Interface wieder da "
    "ist.");
const QString kDisconnected = QStringLiteral("Getrennt · Dunkelbefehl gesendet");
const QString kBusy = QStringLiteral("Kabel belegt. In QLC+ oder der anderen App freigeben und erneut verbinden.");

// Port 0 lets the system pick an unused port. The probe stops listening when it goes out of scope,
// after its number has been read, so the receiver can bind that port.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The answer's status of one webhook call, from a thread of its own: the receiver
// answers on the main thread, which the test keeps running meanwhile.
std::future<int> call(const QUrl& link) {
    // Port and path are copied into the lambda: the caller's QUrl may be a temporary that is gone
    // before the thread runs.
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
            // The answer may arrive in pieces, so it is collected until the receiver closes the
            // connection or an error ends the loop.
            char buffer[512];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        // In "HTTP/1.1 204 No Content" the status starts after nine characters, so substr(9, 3)
        // gives "204". A failed connection or an answer of 12 characters or fewer gives 0.
        return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    });
}

// Whether something listens on 127.0.0.1:`port` in the network of process `pid`, asked
// from a thread of its own, which alone joins that network.
bool listening(qint64 pid, uint16_t port) {
    // The closing get() blocks the caller until the thread is done, so the test's event loop
    // stands still meanwhile. That does no harm where the port belongs to another process.
    return std::async(std::launch::async, [pid, port] {
               const int network = ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY);
               const bool joined = network >= 0 && ::setns(network, CLONE_NEWNET) == 0;
               if (network >= 0)
                   ::close(network);
               // A process that has already ended, or a network that may not be joined, counts as
               // not listening; the caller simply asks again until its time is up.
               if (!joined)
                   return false;
               const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
               sockaddr_in address{};
               address.sin_family = AF_INET;
               address.sin_port = htons(port);
               address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
               const bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
               ::close(fd);
               return open;
           })
        .get();
}

// The program itself, as a streamer starts it, on the interface under umockdev. It runs in
// a network of its own, so that the stream inputs' fixed ports are its own, and with an
// lsof that finds every port free: the test's lamp holds the line's other end open, which
// the real lsof would count as another program. Its settings are in `home`.
class Program {
public:
    // On the offscreen platform, or on the X server `display`.
    explicit Program(const QString& home, const QString& display = {}) : _home(home) {
        // Starts from the test's own environment and overrides only what must differ, so PATH and
        // the like stay as they are.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        // Both folders lie in `home`, so the program neither reads nor changes the settings that
        // the tests within this process use, and a second Program on the same home finds what the
        // first one left.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // When an assertion leaves the test early the program is still running; it is killed and
    // waited for here, so that it does not go on holding the line. After a normal end there is
    // nothing to do.
    ~Program() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    // Whether this machine lets a test give a program a network and mounts of its own.
    static bool possible() {
        // Tries it out with the harmless command `true`. execute() gives a negative value when
        // unshare cannot be started at all, so a missing tool counts as not possible too.
        return QProcess::execute(QStringLiteral("unshare"), ownNetwork() << QStringLiteral("true")) == 0;
    }

    // QSettings' own layout below XDG_CONFIG_HOME, organization/application.conf, so it has to
    // agree with the folder set in the constructor. A test can write the file before the program's
    // first start.
    QString settingsFile() const { return _home + QStringLiteral("/config/Korvo/Korvo Lumdeck.conf"); }

    bool start(const QString& lsof) {
        // After `sh -c script` the next argument becomes $0, so the second "sh" only fills that
        // place, lsof is $1 and the program $2. A new network has its loopback down, hence `ip
        // link` first. unshare and the shell's exec each replace the running process without a
        // fork, so pid() and SIGTERM mean the program itself and no wrapper.
        _process.start(QStringLiteral("unshare"),
                       ownNetwork() << QStringLiteral("sh") << QStringLiteral("-c")
                                    << QStringLiteral("ip link set lo up && mount --bind \"$1\" /usr/bin/lsof && exec \"$2\"")
                                    << QStringLiteral("sh") << lsof << QStringLiteral(LUMDECK_PROGRAM));
        // True once unshare runs, which says nothing yet about the program behind it; the tests
        // wait for the lamp's frames for that.
        return _process.waitForStarted();
    }
    qint64 pid() const { return _process.processId(); }
    // SIGTERM, as a log-out sends it; the exit code, or -1 when it did not end normally.
    int terminate() {
        _process.terminate();
        return exitCode(20000);
    }
    // Once it has ended within `bound` ms: its exit code, or -1 when it did not end normally.
    int exitCode(int bound) {
        // A timeout gives -1 as well and leaves the program running, so a caller may try something
        // else and ask again, as the ctrlQ ending does.
        if (!_process.waitForFinished(bound) || _process.exitStatus() != QProcess::NormalExit)
            return -1;
        return _process.exitCode();
    }

private:
    // A network and mounts of its own; anyone but root becomes root of a user namespace of
    // its own for that.
    static QStringList ownNetwork() {
        // The mount namespace keeps the lsof bind mount out of the rest of the machine.
        QStringList options{QStringLiteral("-n"), QStringLiteral("-m")};
        if (::geteuid() != 0)
            options.prepend(QStringLiteral("-r"));
        return options;
    }

    QString _home;
    QProcess _process;
};

// An X server of the test's own with a window manager, for keys a person presses.
class Screen {
public:
    // With -displayfd 1 the server chooses a free display number itself and writes it to its
    // standard output once it is ready. The line "99" becomes the display ":99". If the server
    // does not start or stays silent for 20 s, the display stays empty, which the test checks
    // before going on.
    Screen() {
        _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!_server.waitForStarted() || !waitUntil([&] { return _server.canReadLine(); }, 20s))
            return;
        _display = QLatin1Char(':') + QString::fromLatin1(_server.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), _display);
        _manager.setProcessEnvironment(environment);
        // Without a window manager on the display, xdotool's windowactivate has nobody to make a
        // window active, and the key press would not reach the desk.
        _manager.start(QStringLiteral("openbox"), {});
        _manager.waitForStarted();
    }
    ~Screen() {
        // The window manager goes first, as it is a client of the server.
        for (QProcess* process : {&_manager, &_server})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished();
            }
    }

    // Looks the tools up without starting them, so a test can be skipped before a server is
    // launched.
    static bool possible() {
        for (const char* program : {"Xvfb", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return false;
        return true;
    }

    QString display() const { return _display; }

    // xdotool on this screen; its output.
    QString xdotool(const QStringList& arguments) const {
        // Blocks for up to 20 s, which is fine because the program under test runs in another
        // process. An xdotool that hangs longer is killed when `tool` is destroyed.
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), _display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20000);
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }

private:
    QProcess _server;
    QProcess _manager;
    QString _display;
};

// Finds the panel among the application's top-level windows instead of keeping a pointer, which
// could dangle once a reconnection has replaced the windows. Gives nullptr when there is none.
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
    // The shell is not yet running here, so the setting is in place before launch() makes one.
    void SetUp() override {
        QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).clear();
        keep(true);
    }

    // Writes the key that the menu item changes too, so a test can set the choice without a
    // running shell.
    static void keep(bool on) {
        QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"))
            .setValue(QStringLiteral("KeepConnection"), on);
    }

    // A rig whose lamp, or the one given, is plugged in as the interface `unit`, launched.
    std::unique_ptr<ShellRig> launch(const TestLamp* lamp = nullptr, UsbInterfaces::Unit unit = {},
                                     const std::function<void(ShellRig&)>& prepare = {}) {
        // The order matters: `prepare` changes the rig before the unit is plugged and the shell
        // launched, so that even the first look at the interface sees the change. The rig is
        // handed back launched but not necessarily connected; tests call connect() or wait for it.
        auto rig = std::make_unique<ShellRig>();
        rig->realDiscovery = true;
        // Free ports instead of the fixed ones, so a test does not collide with a program already
        // running on the machine.
        rig->streamPorts = {freePort(), freePort()};
        rig->systemBusAddress = systemBusAddress;
        rig->installDesk(QStringLiteral(LUMDECK_DESK_IMAGES));
        if (prepare)
            prepare(*rig);
        // Overwrites whatever node the caller put in `unit`. Since `unit` is a copy, the caller's
        // own Unit stays without it and needs a node before it is plugged again.
        unit.node = lamp ? lamp->path() : rig->lamp.path();
        usb.plug(unit);
        rig->launch();
        return rig;
    }

    // With the default serial the unit counts as the one launch() plugged in; with another it is a
    // stranger on the same port and the same line.
    void plug(const ShellRig& rig, const std::string& serial = "A10K1234") {
        usb.plug({.node = rig.lamp.path(), .serial = serial});
    }

    // Waits for both, because the tests go on to use the desk's faders as well as the controller.
    // The event loop runs meanwhile, which the reconnection needs.
    static bool connectedWithDesk(ShellRig& rig) {
        return waitUntil([&] { return rig.shell().desk() && rig.shell().controller().connected(); });
    }

    // The tags used here are 10 for the left bar, 11 for the right and 12 for the master. The desk
    // has to be open, and the pointer is good only as long as it is: after a reconnection the
    // fader must be looked up again.
    static DeskSlider* fader(ShellRig& rig, int tag) {
        for (DeskSlider* slider : rig.shell().desk()->window()->findChildren<DeskSlider*>())
            if (slider->tag() == tag)
                return slider;
        return nullptr;
    }

    // Until an interface's arrival, or its removal, has been heard, and the event loop has
    // had its turn with it, so that what did not happen will not happen.
    void settleAfter(const std::function<void()>& change, bool removal = false) {
        // The probe exists before `change` runs, so it cannot miss the event. It counts only the
        // awaited kind: while an arrival is awaited, a removal leaves `heard` false.
        bool heard = false;
        InterfaceMonitor probe([&](const InterfaceIdentity&) { heard = heard || !removal; },
                               [&](const InterfaceIdentity&) { heard = heard || removal; });
        change();
        ASSERT_TRUE(waitUntil([&] { return heard; }));
        // A condition that stays false makes waitUntil run the event loop for the full 300 ms,
        // time in which an unwanted reconnection would show.
        waitUntil([] { return false; }, 300ms);
    }

    // Runs the event loop until `quit` has made it return, as the program's own loop.
    static void quitWith(ShellRig& rig, const std::function<void(ShellRig&)>& quit) {
        // Ends the loop with 1 after 10 s, so a quit that does not work fails the expectation
        // below instead of hanging the whole run.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(10s);
        // Runs only once exec() has started: QCoreApplication::quit() called before that has no
        // effect.
        QTimer::singleShot(0, [&] { quit(rig); });
        EXPECT_EQ(QApplication::exec(), 0) << "the event loop did not quit";
    }

    // QSettings objects of the same organization and application share their values within a
    // process, so this sees what the shell has set even before it is written to disk.
    static QVariant setting(const char* key) {
        return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).value(QString::fromLatin1(key));
    }

    // The master fader pulled up and the left bar to the top, as a streamer sets them.
    static int setUpLight(ShellRig& rig) {
        // Drags the master up by 60 pixels, then clicks the left bar near its top, which gives
        // 255. The master's value depends on the slider's geometry, so it is returned for later
        // comparison and not written down as a number.
        DeskSlider* master = fader(rig, 12);
        QTest::mousePress(master, Qt::LeftButton, {}, {90, 120});
        QTest::mouseMove(master, {90, 60});
        QTest::mouseRelease(master, Qt::LeftButton, {}, {90, 60});
        QTest::mousePress(fader(rig, 10), Qt::LeftButton, {}, {206, 18});
        QTest::mouseRelease(fader(rig, 10), Qt::LeftButton, {}, {206, 18});
        return master->value();
    }

    // Streams as a streamer sets them up: both boxes ticked, "Ankündigung" for the test.
    static void setUpStream(ShellRig& rig) {
        for (QAbstractButton* button : rig.shell().desk()->window()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Connect Stream"))
                QTest::mouseClick(button, Qt::LeftButton);
        // A failed ASSERT in here returns only from this helper, not from the test that called it.
        ConnectStreamPanel* panel = connectStreamWindow();
        ASSERT_TRUE(panel);
        // The index counts from 0 and the pads from 1: index 5 is pad 6, the pad the webhook test
        // expects and the number that LastRun/Field holds.
        panel->field()->setCurrentIndex(5);
        panel->toggle()->click();
        panel->previewToggle()->click();
        ASSERT_TRUE(streaming()) << panel->status()->text().toStdString() << " / "
                                 << panel->previewStatus()->text().toStdString();
    }

    // Looks the panel up anew on each try, so one that is made during the wait, as by a
    // reconnection, is found too. The status text is checked besides the ticks, since it tells
    // that reception is on.
    static bool streaming() {
        return waitUntil([] {
            ConnectStreamPanel* panel = connectStreamWindow();
            return panel && panel->status()->text() == QStringLiteral("Empfang AN") &&
                   panel->previewToggle()->isChecked() && panel->toggle()->isChecked();
        });
    }

    // Read by launch(), so a test that wants a bus of its own has to set it before that.
    std::optional<QString> systemBusAddress;
    // Belongs to the fixture and so outlives the rigs, which are locals of the test bodies.
    UsbInterfaces usb;
};

TEST_F(Hold, TheDeskComesBackWithItsStateAndAWebhookCallFiresItsPad) {
    // Takes back the KeepConnection that SetUp stored, so that here the menu item has to turn it
    // on.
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

    // The drag has to leave the master at a value other than 96, so that the comparison after the
    // reconnection proves something.
    const int level = setUpLight(*rig);
    ASSERT_NE(level, 96);
    // The right bar runs the other way round on the lamp: its fader at the top reads 255 while its
    // DMX channel 3 is 0. That is why 255 and 0 are expected below although both faders are up.
    QTest::mousePress(fader(*rig, 11), Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(fader(*rig, 11), Qt::LeftButton, {}, {206, 18});
    setUpStream(*rig);

    usb.pull();
    EXPECT_TRUE(waitUntil([&] { return !rig->shell().desk(); }));
    EXPECT_TRUE(rig->endedDark(255, 0));
    EXPECT_TRUE(waitUntil([&] { return rig->status() == kWaiting; })) << rig->status().toStdString();

    // Counted before the plug, so `first` is the first frame sent after it. That one must already
    // carry the restored bars; a start from other positions would show as a movement of the lamp.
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
    // The link comes from the clipboard, as a streamer would paste it, so the copy button is
    // tested along with the receiver.
    std::future<int> answer = call(QUrl(QApplication::clipboard()->text()));
    // The receiver answers on this thread, so the event loop has to run until the answer is there.
    // Calling get() at once would block both sides.
    ASSERT_TRUE(waitUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 204);
    EXPECT_EQ(rig->shell().controller().activePad(), 6);
}

TEST_F(Hold, AnotherInterfaceOnTheSamePortIsNotTakenForTheHeldOne) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    usb.pull();
    ASSERT_TRUE(waitUntil([&] { return !rig->shell().controller().connected(); }));
    // Once the line is drained the count is final. Otherwise a late frame of the old connection
    // would look like one sent to the stranger.
    ASSERT_TRUE(rig->lamp.waitForLine()) << "the last frames are still on their way";
    const size_t dark = rig->lamp.frameCount();

    settleAfter([&] { plug(*rig, "FT9ZX0B7"); });
    EXPECT_FALSE(rig->shell().controller().connected());
    // Drained once more before counting, so a frame wrongly sent to the stranger could not slip
    // past the comparison.
    ASSERT_TRUE(rig->lamp.waitForLine());
    EXPECT_EQ(rig->lamp.frameCount(), dark);
    EXPECT_EQ(rig->status(), kWaiting);

    usb.pull();
    plug(*rig);
    EXPECT_TRUE(connectedWithDesk(*rig)) << "the held one still comes back";
}

TEST_F(Hold, AGenericConverterOnTheHeldOnesPortIsNotTakenForIt) {
    // Without a serial number only the rest of the identity is left to recognise the unit by.
    const UsbInterfaces::Unit eurolite{.node = {}, .serial = "", .usbPort = "1-2"};
    auto rig = launch(nullptr, eurolite);
    ASSERT_TRUE(rig->connect());
    usb.pull();
    ASSERT_TRUE(waitUntil([&] { return !rig->shell().controller().connected(); }));
    ASSERT_TRUE(rig->lamp.waitForLine()) << "the last frames are still on their way";
    const size_t dark = rig->lamp.frameCount();

    // A copy that differs from the held unit in its name alone; port and missing serial are the
    // same, so the name has to decide.
    UsbInterfaces::Unit generic = eurolite;
    generic.node = rig->lamp.path();
    generic.name = "FT232R USB UART";
    settleAfter([&] { usb.plug(generic); });
    EXPECT_FALSE(rig->shell().controller().connected());
    ASSERT_TRUE(rig->lamp.waitForLine());
    EXPECT_EQ(rig->lamp.frameCount(), dark) << "no DMX for a foreign device";
    EXPECT_EQ(rig->status(), kWaiting);

    // The same identity as at the start, so the refusal above must not have ended the wait for the
    // held unit.
    UsbInterfaces::Unit back = eurolite;
    back.node = rig->lamp.path();
    usb.plug(back);
    EXPECT_TRUE(connectedWithDesk(*rig)) << "the held one still comes back";
}

TEST_F(Hold, AnotherUnitsRemovalLeavesTheLampConnected) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    // A clone that reports the same serial number, on another port.
    const TestLamp other;
    // Serial and name are those of the held unit, so neither of them can tell whose removal is
    // reported afterwards.
    settleAfter([&] { usb.plug({.node = other.path(), .usbPort = "1-5"}); });
    settleAfter([&] { usb.pull(other.path()); }, true);
    EXPECT_TRUE(rig->shell().controller().connected());
    EXPECT_TRUE(rig->shell().desk());
    // Counted after the removal, so frames sent earlier do not pass for a connection that is still
    // alive.
    const size_t before = rig->lamp.frameCount();
    EXPECT_TRUE(rig->lamp.waitForFrame(before + 3)) << "the lamp still gets its frames";
    EXPECT_EQ(other.frameCount(), 0u);
}

TEST_F(Hold, ABusyInterfaceAtStartKeepsItsReasonAndIsTriedAgain) {
    {
        // The first run ends while connected and is destroyed with the block, so the next rig
        // starts with only the settings it left.
        auto last = launch();
        ASSERT_TRUE(last->connect());
        last->shell().applicationWillTerminate();
    }
    usb.pull();
    // The old program's guard, or a second copy, still holds the port.
    QTemporaryDir scratch;
    // The file is the switch of the fake lsof: while it exists, lsof prints a process number and
    // exits with 0, so the port counts as busy; once it is gone, exit 1 means free.
    const QString held = scratch.filePath(QStringLiteral("held"));
    ASSERT_TRUE(QFile(held).open(QIODevice::WriteOnly));
    auto next = launch(nullptr, {}, [&](ShellRig& rig) {
        rig.lsof = std::make_unique<FakeLsof>(QStringLiteral("[ -e '%1' ] && { echo 4711; exit 0; }\nexit 1").arg(held));
        rig.lsofPath = rig.lsof->path();
    });
    EXPECT_TRUE(waitUntil([&] { return next->status() == kBusy; })) << next->status().toStdString();
    EXPECT_FALSE(next->shell().controller().connected());

    // Frees the port without any USB event, so only a retry of the shell's own can connect now.
    ASSERT_TRUE(QFile::remove(held));
    EXPECT_TRUE(connectedWithDesk(*next)) << "tried again without a new plug";
}

TEST_F(Hold, AUnitWhoseIdentityCannotBeReadIsNotForgotten) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    // Three rounds, because the second and third start from a connection whose identity could not
    // be read. One that stored the empty reading would have nothing left to compare the next plug
    // with.
    for (int bounce = 0; bounce < 3; ++bounce) {
        usb.pull();
        ASSERT_TRUE(waitUntil([&] { return !rig->shell().controller().connected(); }));
        // The contact bounces: the node is gone again when the reconnection reads it.
        rig->unreadableUnits = true;
        plug(*rig);
        ASSERT_TRUE(connectedWithDesk(*rig));
        rig->unreadableUnits = false;
    }
    // Still the identity read at the first connection, not overwritten by the failed readings.
    EXPECT_EQ(setting("LastRun/Serial").toString(), QStringLiteral("A10K1234"));
    EXPECT_EQ(setting("LastRun/UsbPort").toString(), QStringLiteral("1-4"));

    usb.pull();
    ASSERT_TRUE(waitUntil([&] { return !rig->shell().controller().connected(); }));
    plug(*rig);
    EXPECT_TRUE(connectedWithDesk(*rig)) << "later unplugs are still reconnected";
}

// How often the settings file was written while `during` ran.
int settingsWrites(const std::function<void()>& during) {
    // The folder is watched and not the file, because a watch on the file would stay with the old
    // one once the new one is renamed over it.
    const QFileInfo file(QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")).fileName());
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // QSettings writes a new file and renames it over the old one. The creations come
    // between the renames, which the kernel would otherwise merge into one event.
    inotify_add_watch(watch, QFile::encodeName(file.absolutePath()).constData(), IN_CREATE | IN_MOVED_TO);
    during();
    int writes = 0;
    // The events are read in place through a cast pointer, so the buffer needs their alignment.
    // The watch is non-blocking: when no event is left, read() gives -1 and the loop ends instead
    // of waiting.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            // Only renames onto the settings file's own name count; lock files and temporary files
            // in the folder are passed over.
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) && event->len && file.fileName() == QString::fromUtf8(event->name))
                ++writes;
            // Each event is followed by its padded name, so the step varies: with len 32 the next
            // event starts 32 bytes after the end of this header.
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    return writes;
}

TEST_F(Hold, AFaderDragOfTwoSecondsWritesTheSettingsAtMostTwice) {
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    setUpStream(*rig);
    // What the connection wrote is out.
    waitUntil([] { return false; }, 1500ms);

    DeskSlider* master = fader(*rig, 12);
    // The wait after the release belongs to the measured part, so a delayed write that follows the
    // drag is counted too.
    const int writes = settingsWrites([&] {
        QTest::mousePress(master, Qt::LeftButton, {}, {90, 120});
        QElapsedTimer drag;
        drag.start();
        // A move about every 15 ms makes up to some 130 changes in two seconds, with y running
        // from 60 to 119 and starting over. Writing on each change would far exceed the limit.
        for (int step = 0; drag.elapsed() < 2000; ++step) {
            QTest::mouseMove(master, {90, 60 + step % 60});
            QTest::qWait(15);
        }
        QTest::mouseRelease(master, Qt::LeftButton, {}, {90, 100});
        waitUntil([] { return false; }, 1500ms);
    });
    EXPECT_LE(writes, 2);
    // The lower bound catches a watch that saw nothing, with which the upper bound would hold for
    // no good reason.
    EXPECT_GE(writes, 1);
    EXPECT_EQ(setting("LastRun/Level").toInt(), master->value()) << "the drag's end is kept";
}

struct Ending {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool onScreen;  // the program runs on an X server of the test's own
    // Ends the program; its exit code, or -1.
    std::function<int(Program&, const Screen*)> end;
};

// GoogleTest finds this by the argument's type and prints the name in its messages instead of the
// struct's raw bytes.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// Takes WithParamInterface and not TestWithParam, since Hold already derives from ::testing::Test.
class RealProgram : public Hold, public ::testing::WithParamInterface<Ending> {};

// The next start takes the connection up again, with both stream inputs and the light as
// they were, however the program was quit.
TEST_P(RealProgram, ReconnectsOnItsNextStart) {
    if (!Program::possible())
        GTEST_SKIP() << "no network or mount namespace for a program of the test's own";
    if (GetParam().onScreen && !Screen::possible())
        GTEST_SKIP() << "Xvfb, openbox or xdotool missing";
    // Declared before the programs that use it, so the server is still there while a program is
    // being ended.
    std::optional<Screen> screen;
    if (GetParam().onScreen) {
        screen.emplace();
        ASSERT_FALSE(screen->display().isEmpty());
    }
    const TestLamp lamp;
    usb.plug({.node = lamp.path()});
    const FakeLsof lsof(QStringLiteral("exit 1"));
    QTemporaryDir home;
    {
        // A run that held its connection, streaming.
        QSettings last(Program(home.path()).settingsFile(), QSettings::IniFormat);
        // These describe the unit plugged above, so the program recognises it as the held one.
        // `last` writes them to disk when the block ends, which must happen before the other
        // process reads the file.
        const std::pair<const char*, QVariant> values[] = {
            {"KeepConnection", true},      {"LastRun/Holding", true}, {"LastRun/Model", 0},
            {"LastRun/Serial", "A10K1234"}, {"LastRun/UsbPort", "1-4"}, {"LastRun/Vendor", 0x0403},
            {"LastRun/Product", 0x6001},   {"LastRun/Name", "Eurolite USB-DMX512 PRO Cable Interface"},
            {"LastRun/Webhook", true},     {"LastRun/Preview", true}, {"LastRun/Field", 6},
            {"LastRun/Level", 200},        {"LastRun/Left", 255},     {"LastRun/Right", 0},
        };
        for (const auto& [key, value] : values)
            last.setValue(QString::fromLatin1(key), value);
    }

    // The first run starts from the settings written above, the second from what the program
    // itself left at its end. Only the second shows that a quit keeps everything the next start
    // needs.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Program program(home.path(), screen ? screen->display() : QString());
        const size_t before = lamp.frameCount();
        ASSERT_TRUE(program.start(lsof.path()));
        ASSERT_TRUE(lamp.waitForFrame(before, 20s)) << "connected by itself";
        // The ports are open only in the program's own network, so they are asked for through its
        // process and not from here.
        EXPECT_TRUE(waitUntil([&] { return listening(program.pid(), 35192) && listening(program.pid(), 8180); },
                              20s))
            << "both stream inputs on";
        // Looks at the newest frame on each try, and there is one for sure after the wait above.
        EXPECT_TRUE(waitUntil([&] { return lamp.frames().back().channel(1) == 255; })) << "the bars as they were";

        EXPECT_EQ(GetParam().end(program, screen ? &*screen : nullptr), 0);
        // The last frame counts only after 300 ms without another, so a frame on its way during
        // the exit is not missed.
        const auto last = lamp.waitForSilence(300ms);
        ASSERT_TRUE(last);
        for (int channel = 6; channel <= 15; ++channel)
            EXPECT_EQ(last->channel(channel), 0) << "dark at the end, channel " << channel;
        // Read after the program has ended, when the file no longer changes. Quitting is not the
        // user's word against the connection, so Holding has to be still true.
        const QSettings kept(program.settingsFile(), QSettings::IniFormat);
        EXPECT_TRUE(kept.value(QStringLiteral("LastRun/Holding")).toBool());
        EXPECT_TRUE(kept.value(QStringLiteral("LastRun/Webhook")).toBool());
        EXPECT_TRUE(kept.value(QStringLiteral("LastRun/Preview")).toBool());
        EXPECT_EQ(kept.value(QStringLiteral("LastRun/Level")).toInt(), 200);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hold, RealProgram,
    ::testing::Values(
        // What a log-out sends.
        Ending{"sigterm", false, [](Program& program, const Screen*) { return program.terminate(); }},
        // Ctrl+Q pressed on the desk, which the window manager has made active. Pressed
        // again until the program has ended: the first press may come before the window
        // has taken the focus.
        Ending{"ctrlQ", true,
               [](Program& program, const Screen* screen) {
                   // Each press is followed by up to 2 s of waiting for the end. A result of 0 or
                   // more is an exit code and ends the loop; after ten presses in vain the -1
                   // fails the test.
                   for (int press = 0; press < 10; ++press) {
                       const QString window = screen->xdotool(
                           {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Korvo Lumdeck$")});
                       // The search may list several windows, one id per line; section() takes the
                       // first. --sync waits until the window is active, so the key that follows
                       // goes to it.
                       screen->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                       window.section(QLatin1Char('\n'), 0, 0)});
                       screen->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
                       if (const int code = program.exitCode(2000); code >= 0)
                           return code;
                   }
                   return -1;
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hold, AWriteThatFailsIsALossAndTheUnitMayComeBackUnderAnotherNode) {
    auto gone = std::make_unique<TestLamp>();
    auto rig = launch(gone.get());
    QTest::mouseClick(rig->button("connect"), Qt::LeftButton);
    ASSERT_TRUE(gone->waitForFrame(0));
    ASSERT_TRUE(rig->shell().desk());

    gone.reset();  // the line breaks: the next frame cannot be written
    // No unplug has been reported yet, so the failed write alone has to bring the waiting state
    // and close the desk.
    EXPECT_TRUE(waitUntil([&] { return rig->status() == kWaiting; })) << rig->status().toStdString();
    EXPECT_EQ(rig->shell().desk(), nullptr);

    usb.pull();
    // Another lamp has another node, but the unit has the same identity, and that is what it must
    // be recognised by.
    const TestLamp back;
    usb.plug({.node = back.path()});
    ASSERT_TRUE(connectedWithDesk(*rig));
    EXPECT_TRUE(back.waitForFrame(0));
}

// A way in which the user ends the connection on purpose, after which the unit must not be taken
// up again.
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
    // Nothing moved the bars in this test, so the lamp goes dark with them at 96 and 136, where
    // they stood.
    EXPECT_TRUE(rig->endedDark(96, 136));
    usb.pull();
    // Waits until the arrival has been heard and dealt with; checked sooner, the test would pass
    // even if the shell connected a moment later.
    settleAfter([&] { plug(*rig); });
    EXPECT_FALSE(rig->shell().controller().connected());
    EXPECT_EQ(rig->shell().desk(), nullptr);
    // The text of a finished connection must stay and not give way to the one that promises to
    // reconnect.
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
    // Has to come before launch(), which passes the address on to the rig.
    systemBusAddress = logind.address();
    auto rig = launch();
    ASSERT_TRUE(rig->connect());
    QTest::mousePress(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    QTest::mouseRelease(fader(*rig, 10), Qt::LeftButton, {}, {206, 18});
    // The shell must hold its inhibitor lock before sleep is announced, or there would be nothing
    // whose release could be checked.
    ASSERT_TRUE(waitUntil([&] { return !logind.inhibitors().isEmpty(); }));

    logind.prepareForSleep(true);
    // The program's side first: the desk closed, the lamp dark; then the lock is given back.
    ASSERT_TRUE(waitUntil([&] { return !rig->shell().desk() && !rig->shell().controller().connected(); }));
    // Only the left bar was moved, so the right one is still at 136.
    EXPECT_TRUE(rig->endedDark(255, 136));
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors().isEmpty(); }));

    const size_t before = rig->lamp.frameCount();
    // The unit stayed plugged in all the time, so no arrival is reported: the wake-up alone has to
    // start the reconnection.
    logind.prepareForSleep(false);
    ASSERT_TRUE(connectedWithDesk(*rig));
    EXPECT_EQ(rig->lamp.waitForFrame(before)->channel(1), 255);
    EXPECT_EQ(fader(*rig, 10)->value(), 255);
}

// One way to end a run, paired with what the next start is expected to make of it.
struct LastRun {
    const char* name;
    std::function<void(ShellRig&)> end;  // how the last run ended, within its event loop
    bool keeping;                        // „Verbindung halten“ on at the next start
    bool connects;                       // the next start connects by itself
};

void PrintTo(const LastRun& run, std::ostream* out) {
    *out << run.name;
}

// Searched by its text, so another order of the menu does not matter; nullptr if the first menu
// has no such item.
QAction* quitAction(ShellRig& rig) {
    for (QAction* item : rig.shell().window()->menuBar()->actions()[0]->menu()->actions())
        if (item->text() == QStringLiteral("Korvo Lumdeck beenden"))
            return item;
    return nullptr;
}

// Shared by two cases that differ only in `keeping`, so that setting alone accounts for their
// different outcomes.
const std::function<void(ShellRig&)> kQuit = [](ShellRig&) { QCoreApplication::quit(); };

class HoldAtStart : public Hold, public ::testing::WithParamInterface<LastRun> {};

TEST_P(HoldAtStart, TakesUpARunThatEndedConnected) {
    // Outside the block because the second run is compared with it after the first has been
    // destroyed.
    int level = 0;
    {
        auto last = launch();
        ASSERT_TRUE(last->connect());
        level = setUpLight(*last);
        setUpStream(*last);
        quitWith(*last, GetParam().end);
    }
    usb.pull();
    // Changed only after the first run is gone: it ended while holding, and the next start has to
    // respect the new choice.
    keep(GetParam().keeping);

    // Under another node this time, as after a restart of the computer.
    auto next = launch();
    if (!GetParam().connects) {
        // Nothing to wait for here, so the loop just runs for half a second in which a wrong
        // connection would show. The new rig's lamp must have had no frame at all.
        waitUntil([] { return false; }, 500ms);
        EXPECT_FALSE(next->shell().controller().connected());
        EXPECT_EQ(next->lamp.frameCount(), 0u);
        return;
    }
    ASSERT_TRUE(connectedWithDesk(*next));
    EXPECT_TRUE(streaming()) << "the stream inputs start as they were";
    EXPECT_EQ(connectStreamWindow()->field()->currentIndex(), 5);
    EXPECT_EQ(fader(*next, 12)->value(), level) << "the master where it was";
    EXPECT_EQ(fader(*next, 10)->value(), 255) << "and the bars";
    // The controller's own position, as a fader could show the old value while the lamp was driven
    // with another.
    EXPECT_EQ(next->shell().controller().positions().left, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Hold, HoldAtStart,
    ::testing::Values(LastRun{"quit", kQuit, true, true},
                      LastRun{"theQuitAction", [](ShellRig& rig) { quitAction(rig)->trigger(); }, true, true},
                      LastRun{"ctrlQ",
                              [](ShellRig& rig) {
                                  // A window's shortcut works only while that window is active, so
                                  // the test waits for that before it presses the key.
                                  QWidget* desk = rig.shell().desk()->window();
                                  desk->activateWindow();
                                  EXPECT_TRUE(QTest::qWaitForWindowActive(desk));
                                  QTest::keyClick(desk, Qt::Key_Q, Qt::ControlModifier);
                              },
                              true, true},
                      LastRun{"trennen",
                              [](ShellRig& rig) {
                                  // The same button that connects also disconnects. The user's
                                  // word comes before the quit, so the run does not count as ended
                                  // while connected.
                                  QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
                                  QCoreApplication::quit();
                              },
                              true, false},
                      LastRun{"closingTheDesk",
                              [](ShellRig& rig) {
                                  // Closing the desk counts as the user's word too, even though
                                  // the program itself quits only afterwards.
                                  rig.shell().desk()->window()->close();
                                  QCoreApplication::quit();
                              },
                              true, false},
                      LastRun{"holdingOff", kQuit, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
