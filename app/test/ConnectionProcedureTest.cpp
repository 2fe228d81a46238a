/*
 * Presses the connect button of a whole shell with a test lamp and checks when the press is turned
 * down, with which words, and when it goes through. The refusals are rows of one parameterised
 * test, each a small change to the rig before the launch or between launch and press. The tests
 * after it look closer at single stages: the list must still match what is attached, both device
 * files must exist, lsof is asked about them, and opening the port can still fail.
 */
#include "app/test/ShellRig.h"

#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Compared as whole texts with the status line, so a new wording in the program needs the same
// change here.
const QString kChanged =
    QStringLiteral("Die Kabelauswahl hat sich geändert. Anschluss prüfen und erneut verbinden.");
const QString kMissing =
    QStringLiteral("Kabelanschluss nicht verfügbar. Kabel neu einstecken und erneut verbinden.");
const QString kBusy =
    QStringLiteral("Kabel belegt. In QLC+ oder der anderen App freigeben und erneut verbinden.");
const QString kUndecided =
    QStringLiteral("Kabel konnte nicht geprüft werden. Kabel neu einstecken und erneut verbinden.");
const QString kPlugIn = QStringLiteral("Interface per USB anschließen und „Neu suchen“ wählen.");
const QString kChoose = QStringLiteral(
    "Den Anschluss des gewählten Modells auswählen. Bei generischen FTDI-Geräten hilft ein "
    "Vergleich vor und nach dem Einstecken.");

// A folder with macOS-style device names, so the twin of "…/dev/cu.lamp" is
// "…/dev/tty.lamp"; each name that is given links to the test lamp.
class DeviceFolder {
public:
    // The inner folder gives the paths a real "/dev/cu." part, as the twin needs. The links all
    // lead to the one lamp, so either name reaches it. QTemporaryDir removes the folder with this
    // object, which therefore has to live until the last press of the test.
    explicit DeviceFolder(const ShellRig& rig, const QStringList& names) {
        QDir(_dir.path()).mkdir(QStringLiteral("dev"));
        for (const QString& name : names)
            QFile::link(QString::fromStdString(rig.lamp.path()), path(name));
    }
    // Only builds the path: a name that was not given to the constructor gets one too, but no file
    // exists there.
    QString path(const QString& name) const { return _dir.filePath(QStringLiteral("dev/") + name); }

private:
    QTemporaryDir _dir;
};

// One way to be turned down. beforeLaunch runs with the lamp already attached, beforePress once
// the window is up; either may be null. An empty `ports` means that the port list is not compared.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RefusedPress {
    const char* name;
    std::function<void(ShellRig&)> beforeLaunch;
    std::function<void(ShellRig&)> beforePress;
    QString hint;
    QStringList ports;  // "lamp" stands for the test lamp's item
};

void PrintTo(const RefusedPress& press, std::ostream* out) {
    *out << press.name;
}

class ConnectionRefused : public ::testing::TestWithParam<RefusedPress> {};

TEST_P(ConnectionRefused, LeavesTheLampAloneAndSaysWhy) {
    const RefusedPress& press = GetParam();
    ShellRig rig;
    rig.attachLamp();
    // Calling an empty std::function throws, so a row that leaves the hook out has to be skipped
    // here.
    if (press.beforeLaunch)
        press.beforeLaunch(rig);
    Shell& shell = rig.launch();
    if (press.beforePress)
        press.beforePress(rig);

    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_EQ(rig.status(), press.hint);
    if (!press.ports.isEmpty()) {
        // A copy, since the parameter is const. The lamp's path differs from run to run and the
        // list shows its file name: for /dev/pts/5, "lamp" becomes "5". The replacement works
        // inside strings, so the fixed item texts must not contain "lamp".
        QStringList ports = press.ports;
        ports.replaceInStrings(QStringLiteral("lamp"),
                               QFileInfo(QString::fromStdString(rig.lamp.path())).fileName());
        EXPECT_EQ(rig.portItems(), ports);
    }
    EXPECT_FALSE(shell.controller().connected());
    EXPECT_EQ(rig.button("connect")->text(), QStringLiteral("Lampe verbinden"));
    // Not a single frame, not even a dark one: a refused press must not change what the lamp is
    // showing.
    EXPECT_EQ(rig.lamp.frameCount(), 0u);
}

// A change before the launch is already there when the window builds its list; a change after it
// contradicts the list on the screen. That is why plugging in and unplugging are done in
// beforePress, while lsof is exchanged in beforeLaunch.
INSTANTIATE_TEST_SUITE_P(
    Procedure, ConnectionRefused,
    ::testing::Values(RefusedPress{"pluggedInSinceTheLastScan",
                                   [](ShellRig& rig) { rig.attached.clear(); },
                                   [](ShellRig& rig) { rig.attachLamp(); },
                                   kChanged,
                                   {QStringLiteral("lamp")}},
                      RefusedPress{"placeholderSelected",
                                   nullptr,
                                   [](ShellRig& rig) {
                                       // attachLamp() has made the entry that begin() refers to,
                                       // so this hook relies on the lamp being attached first.
                                       rig.attached.begin()->second = 1;
                                       // Setting the index by code does not emit the combo box's
                                       // activated signal as a user's choice does; changedModel()
                                       // is called directly afterwards. The list then begins with
                                       // the placeholder, and the lamp is offered but not chosen.
                                       rig.combo("model")->setCurrentIndex(1);
                                       rig.shell().changedModel();
                                   },
                                   kChoose,
                                   {QStringLiteral("Anschluss auswählen …"), QStringLiteral("lamp")}},
                      RefusedPress{"unpluggedBeforeThePress",
                                   nullptr,
                                   [](ShellRig& rig) { rig.attached.clear(); },
                                   kPlugIn,
                                   {QStringLiteral("Kein Anschluss gefunden")}},
                      RefusedPress{"heldByAnotherProgram",
                                   [](ShellRig& rig) {
                                       // With -t lsof prints bare process numbers, so any number
                                       // in the output means that somebody has the device open.
                                       rig.lsof =
                                           std::make_unique<FakeLsof>(QStringLiteral("echo 4711; exit 0"));
                                       rig.lsofPath = rig.lsof->path();
                                   },
                                   nullptr,
                                   kBusy,
                                   {}},
                      // The test itself holds the lamp's device open, as another program would.
                      RefusedPress{"heldAsTheSystemLsofSees",
                                   [](ShellRig& rig) { rig.lsofPath = QStringLiteral("/usr/bin/lsof"); },
                                   nullptr,
                                   kBusy,
                                   {}},
                      RefusedPress{"lsofMissing",
                                   [](ShellRig& rig) { rig.lsofPath = QStringLiteral("/nonexistent/lsof"); },
                                   nullptr,
                                   kUndecided,
                                   {}},
                      RefusedPress{"lsofWithoutAnswer",
                                   [](ShellRig& rig) {
                                       // lsof exits with 0 when it has found something to list, so
                                       // 0 with empty output is neither "busy" nor "free". It has
                                       // to end in the same refusal as a missing lsof.
                                       rig.lsof = std::make_unique<FakeLsof>(QStringLiteral("exit 0"));
                                       rig.lsofPath = rig.lsof->path();
                                   },
                                   nullptr,
                                   kUndecided,
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window comes up before the lamp is attached, so the first press only brings the selection up
// to date and asks for another. Nothing is changed in between: the second press alone must
// connect.
TEST(ConnectionProcedure, ASecondPressConnectsTheNewSelection) {
    ShellRig rig;
    rig.launch();
    rig.attachLamp();
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_EQ(rig.status(), kChanged);
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.status(), QStringLiteral("Verbunden · dunkel · DMX links 96 / rechts 136"));
}

TEST(ConnectionProcedure, AMissingDeviceFileRebuildsThePortList) {
    ShellRig rig;
    rig.attached = {{"/dev/lumdeck-gone", 2}};
    rig.launch();
    // Read after the launch, so that the scans made there do not count. The press must then add
    // exactly two; one that looked at the devices only once would fail.
    const int scans = rig.scans;
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_EQ(rig.scans, scans + 2);
    EXPECT_EQ(rig.status(), kMissing);
    EXPECT_FALSE(rig.shell().controller().connected());
}

TEST(ConnectionProcedure, BothDeviceFilesMustExist) {
    ShellRig rig;
    // Only the cu. name is linked. Its twin tty.lamp is missing, and that alone must stop the
    // press, although the listed file exists and leads to a working lamp.
    const DeviceFolder devices(rig, {QStringLiteral("cu.lamp")});
    rig.attached = {{devices.path(QStringLiteral("cu.lamp")).toStdString(), 2}};
    rig.launch();
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_EQ(rig.status(), kMissing);
    EXPECT_EQ(rig.lamp.frameCount(), 0u);
}

TEST(ConnectionProcedure, ChecksBothDeviceFilesAndOpensTheCalloutDevice) {
    ShellRig rig;
    const DeviceFolder devices(rig, {QStringLiteral("cu.lamp"), QStringLiteral("tty.lamp")});
    const QString callout = devices.path(QStringLiteral("cu.lamp"));
    rig.attached = {{callout.toStdString(), 2}};
    rig.launch();
    ASSERT_TRUE(rig.connect());
    // Both names go to lsof in one call, since a program may hold the device under either. -nP
    // keeps it from looking up host and port names, and -t reduces the output to process numbers.
    EXPECT_EQ(rig.lsof->arguments(), (QStringList{QStringLiteral("-nP"), QStringLiteral("-t"), callout,
                                                  devices.path(QStringLiteral("tty.lamp"))}));
}

// Only the cu. form has a counterpart, tty. with the same ending. For other names the check for
// two files comes down to one file, which is why a single ttyUSB0 is enough in the next test.
TEST(ConnectionProcedure, APathWithoutCalloutPrefixIsItsOwnTwin) {
    EXPECT_EQ(ConnectionProcedure::twinPath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ConnectionProcedure::twinPath(QStringLiteral("/dev/cu.usbserial-A1")),
              QStringLiteral("/dev/tty.usbserial-A1"));
}

TEST(ConnectionProcedure, AFailedOpenShowsTheControllersText) {
    ShellRig rig;
    QTemporaryDir dir;
    const QString notATerminal = dir.filePath(QStringLiteral("ttyUSB0"));
    // Creates an empty ordinary file; the temporary QFile closes it again at the end of the
    // statement. The file exists and nobody holds it, so the press gets as far as opening it,
    // which fails because it is no terminal.
    QFile(notATerminal).open(QIODevice::WriteOnly);
    rig.attached = {{notATerminal.toStdString(), 2}};
    Shell& shell = rig.launch();
    QTest::mouseClick(rig.button("connect"), Qt::LeftButton);
    EXPECT_FALSE(shell.controller().connected());
    // The part in parentheses is the reason for the failure and may differ between systems, so
    // only the text around it is compared.
    EXPECT_TRUE(rig.status().startsWith(QStringLiteral("Kabel lässt sich nicht öffnen (")))
        << rig.status().toStdString();
    EXPECT_TRUE(rig.status().endsWith(QStringLiteral("). Anschluss prüfen.")));
}

}  // namespace
