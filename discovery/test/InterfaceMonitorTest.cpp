/*
 * Plugs and unplugs fake serial devices and checks what an InterfaceMonitor reports through its
 * two callbacks. Each test builds the testbed before the monitor, so the monitor starts on the
 * fake devices and is gone before they are. Reports arrive through the Qt event loop, which is why
 * the tests wait for an expected count before they look at the recorded identities. Further tests
 * count socket notifier wake-ups to catch a monitor that spins, and destroy the monitor from
 * inside its own callback.
 */
#include "discovery/InterfaceMonitor.h"
#include "discovery/PortKind.h"

#include "discovery/test/FakeSerialDevices.h"

#include "testing/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string kEurolite = "Eurolite USB-DMX512 PRO Cable Interface";

// Ties the fields by reference so that a whole identity compares with one EXPECT_EQ. The tuple is
// valid only while `port` lives; a temporary passed inside the assertion lasts just long enough
// for the comparison.
auto fields(const InterfaceIdentity& port) {
    return std::tie(port.node, port.serial, port.usbPort, port.vendor, port.product, port.name);
}

// Records reports in the order they arrive. The callbacks hold `this`, so a Reports must stay in
// place and outlive its monitor; the tests declare it first, which makes it the later one to be
// destroyed.
struct Reports {
    std::vector<InterfaceIdentity> added;
    std::vector<InterfaceIdentity> removed;

    std::unique_ptr<InterfaceMonitor> watch() {
        return std::make_unique<InterfaceMonitor>(
            [this](const InterfaceIdentity& port) { added.push_back(port); },
            [this](const InterfaceIdentity& port) { removed.push_back(port); });
    }
};

// Counts how often any socket notifier of the application fires.
class NotifierWakeUps : public QObject {
public:
    // A filter on the application object sees the events of the other objects in its thread too,
    // so the monitor's notifier needs no access from here.
    NotifierWakeUps() { QCoreApplication::instance()->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::SockAct)
            ++count;
        // False passes the event on. Returning true would swallow it, and the monitor would not
        // hear of its devices.
        return false;
    }
};

// A stretch of running event loop in which nothing is plugged or pulled. Its length only
// bounds how long a spinning notifier has to show itself.
void runQuietly() {
    // qWait keeps processing events; a plain sleep would hide a spinning notifier, as nothing
    // would be delivered.
    QTest::qWait(300);
}

TEST(InterfaceMonitorTest, reportsUnitsPluggedInWithTheirIdentity) {
    FakeSerialDevices devices;
    Reports reports;
    const auto monitor = reports.watch();
    ASSERT_TRUE(monitor->watching());

    devices.addUsbSerial("ttyUSB0", {.name = kEurolite, .serial = "A10KX3YZ", .port = "1-1.2"});
    devices.addUsbSerial("ttyUSB1", {.name = "FT232R USB UART"});
    // An assertion rather than an expectation, because the lines below index both elements.
    ASSERT_TRUE(waitUntil([&] { return reports.added.size() == 2; }));

    const InterfaceIdentity& named = reports.added[0];
    EXPECT_EQ(fields(named), fields({"/dev/ttyUSB0", "A10KX3YZ", "1-1.2", 0x0403, 0x6001, kEurolite}));
    EXPECT_EQ(named.kind(0), kModelPort);
    EXPECT_EQ(named.kind(1), kNoPort);
    // This unit was given no port, and it is the second one plugged in, hence 1-2, although the
    // first has a port of its own.
    const InterfaceIdentity& generic = reports.added[1];
    EXPECT_EQ(fields(generic),
              fields({"/dev/ttyUSB1", std::nullopt, "1-2", 0x0403, 0x6001, "FT232R USB UART"}));
    EXPECT_EQ(generic.kind(0), kGenericPort);
    EXPECT_EQ(generic.kind(1), kGenericPort);
    EXPECT_TRUE(reports.removed.empty());
}

TEST(InterfaceMonitorTest, reportsARemovalWithTheIdentityTheUnitHad) {
    FakeSerialDevices devices;
    devices.addUsbSerial("ttyUSB0", {.name = kEurolite, .serial = "A10KX3YZ"});
    devices.addUsbSerial("ttyUSB1", {.name = "FT232R USB UART"});
    Reports reports;
    // The monitor has to learn the attached units' identities now. When the event loop gets to a
    // removal, unplug has already taken the devices out of sysfs, so the serial and name expected
    // below can no longer be read there.
    const auto monitor = reports.watch();

    // Both were attached before the monitor began.
    devices.unplug("ttyUSB1");
    // Pulled in the reverse order of plugging, so the indices below show that reports follow the
    // removals.
    devices.unplug("ttyUSB0");
    ASSERT_TRUE(waitUntil([&] { return reports.removed.size() == 2; }));
    EXPECT_EQ(fields(reports.removed[0]),
              fields({"/dev/ttyUSB1", std::nullopt, "1-2", 0x0403, 0x6001, "FT232R USB UART"}));
    EXPECT_EQ(fields(reports.removed[1]),
              fields({"/dev/ttyUSB0", "A10KX3YZ", "1-1", 0x0403, 0x6001, kEurolite}));
    // Units that were attached at the start are not reported as added.
    EXPECT_TRUE(reports.added.empty());

    // Back into the same port, under another node; a unit with another serial number
    // into the port the named one used.
    devices.addUsbSerial("ttyUSB2", {.name = "FT232R USB UART", .port = "1-2"});
    devices.addUsbSerial("ttyUSB3", {.name = kEurolite, .serial = "A10KX3YQ", .port = "1-1"});
    ASSERT_TRUE(waitUntil([&] { return reports.added.size() == 2; }));
    EXPECT_EQ(reports.added[0].node, "/dev/ttyUSB2");
    // Neither has a serial, so the shared port 1-2 makes them the same unit despite ttyUSB1 having
    // become ttyUSB2. The other pair shares port 1-1, but its serials end in YQ and YZ.
    EXPECT_TRUE(reports.added[0].sameInterface(reports.removed[0]));
    EXPECT_FALSE(reports.added[1].sameInterface(reports.removed[1]));

    // Its removal reports what it was plugged in as.
    devices.unplug("ttyUSB2");
    ASSERT_TRUE(waitUntil([&] { return reports.removed.size() == 3; }));
    EXPECT_EQ(fields(reports.removed[2]), fields(reports.added[0]));
}

TEST(InterfaceMonitorTest, leavesOutTtysWithoutUsbDevice) {
    FakeSerialDevices devices;
    devices.addPlainTty("ttyS0");
    Reports reports;
    const auto monitor = reports.watch();

    devices.addPlainTty("ttyS1");
    devices.unplug("ttyS0");
    devices.unplug("ttyS1");
    // Events arrive in order, so once this unit's are in, the others' are too.
    devices.addUsbSerial("ttyUSB0", {});
    ASSERT_TRUE(waitUntil([&] { return reports.added.size() == 1; }));
    devices.unplug("ttyUSB0");
    ASSERT_TRUE(waitUntil([&] { return reports.removed.size() == 1; }));
    // Checked again after the removal came in, so a late report for ttyS1 would show up here.
    ASSERT_EQ(reports.added.size(), 1u);
    EXPECT_EQ(reports.added[0].node, "/dev/ttyUSB0");
    EXPECT_EQ(reports.removed[0].node, "/dev/ttyUSB0");
}

TEST(InterfaceMonitorTest, staysStillWhileNothingHappens) {
    FakeSerialDevices devices;
    devices.addUsbSerial("ttyUSB0", {});
    // In place before the monitor exists, so wake-ups caused by its start would count as well.
    const NotifierWakeUps wakeUps;
    Reports reports;
    const auto monitor = reports.watch();

    runQuietly();
    EXPECT_EQ(wakeUps.count, 0);

    // One unit is three devices, so three events at most.
    devices.addUsbSerial("ttyUSB1", {});
    ASSERT_TRUE(waitUntil([&] { return reports.added.size() == 1; }));
    const int afterPlugging = wakeUps.count;
    // Only an upper bound, since one wake-up may read several events.
    EXPECT_LE(afterPlugging, 3);

    runQuietly();
    // A notifier fires again as long as its descriptor has unread data, so a monitor that left an
    // event behind would drive the count up here.
    EXPECT_EQ(wakeUps.count, afterPlugging);
    EXPECT_EQ(reports.added.size(), 1u);
    EXPECT_TRUE(reports.removed.empty());
}

TEST(InterfaceMonitorTest, aCallbackMayDestroyTheMonitor) {
    FakeSerialDevices devices;
    // Declared ahead of the monitor's creation so that the callback can reset it through a
    // reference.
    std::unique_ptr<InterfaceMonitor> monitor;
    int added = 0;
    monitor = std::make_unique<InterfaceMonitor>(
        [&](const InterfaceIdentity& port) {
            ++added;
            monitor.reset();
            // `port` is read after the monitor is gone, so the reference passed to a callback must
            // not point into storage that dies with the monitor.
            EXPECT_EQ(port.node, "/dev/ttyUSB0");
        },
        [](const InterfaceIdentity&) {});

    devices.addUsbSerial("ttyUSB0", {});
    // Both units are plugged in before the loop runs, so the second one's events are still pending
    // when the first report destroys the monitor. They must not lead to another call: `added`
    // stays at 1.
    devices.addUsbSerial("ttyUSB1", {});
    ASSERT_TRUE(waitUntil([&] { return monitor == nullptr; }));
    runQuietly();
    EXPECT_EQ(added, 1);
}

}  // namespace
