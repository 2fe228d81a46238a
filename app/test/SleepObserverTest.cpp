#include "system/SleepObserver.h"

#include "app/test/ShellRig.h"
#include "system/test/FakeLogind.h"

#include "testing/Wait.h"

#include <gtest/gtest.h>

namespace {

const QStringList kOurLock{QStringLiteral("sleep delay Korvo Lumdeck")};

TEST(SleepObserver, TheLampGoesDarkBeforeTheSystemSleeps) {
    FakeLogind logind;
    ASSERT_TRUE(logind.running());
    ShellRig rig;
    rig.systemBusAddress = logind.address();
    rig.attachLamp();
    Shell& shell = rig.launch();
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors() == kOurLock; }));

    logind.prepareForSleep(true);
    // The program's side first: the lamp dark and disconnected; then the lock is gone.
    ASSERT_TRUE(waitUntil([&] { return !shell.controller().connected(); }));
    EXPECT_TRUE(rig.endedDark(96, 136));
    EXPECT_TRUE(waitUntil([&] { return logind.inhibitors().isEmpty(); }));
    EXPECT_TRUE(
        waitUntil([&] { return rig.button("connect")->text() == QStringLiteral("Lampe verbinden"); }));
    EXPECT_EQ(rig.status(), QStringLiteral("Getrennt · Dunkelbefehl gesendet"));

    logind.prepareForSleep(false);
    EXPECT_TRUE(waitUntil([&] { return logind.inhibitors() == kOurLock; }));
    EXPECT_FALSE(shell.controller().connected()) << "nothing reconnects on waking";
}

// The lock is asked for without waiting; the system may begin to sleep before the answer.
TEST(SleepObserver, ALockAnsweredAfterTheSleepBeganIsGivenBackAtOnce) {
    FakeLogind logind;
    ASSERT_TRUE(logind.running());
    logind.sleepBeforeNextLock();
    const QString name = QStringLiteral("lumdeck-late-lock");
    int sleeps = 0;
    int wakes = 0;
    {
        SleepObserver observer(
            QDBusConnection::connectToBus(logind.address(), name), [&] { ++sleeps; }, [&] { ++wakes; });
        ASSERT_TRUE(waitUntil([&] { return sleeps == 1; }));
        // Logind holds the lock it answered with until the program gives it back.
        EXPECT_TRUE(waitUntil([&] { return logind.inhibitors().isEmpty(); }));

        logind.prepareForSleep(false);
        ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
        EXPECT_TRUE(waitUntil([&] { return logind.inhibitors() == kOurLock; })) << "taken again on waking";
    }
    QDBusConnection::disconnectFromBus(name);
}

}  // namespace
