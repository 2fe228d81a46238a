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
    // The lock goes only after the dark command is out.
    ASSERT_TRUE(waitUntil([&] { return logind.inhibitors().isEmpty(); }));
    EXPECT_FALSE(shell.controller().connected());
    EXPECT_TRUE(rig.endedDark(96, 136));
    EXPECT_TRUE(
        waitUntil([&] { return rig.button("connect")->text() == QStringLiteral("Lampe verbinden"); }));
    EXPECT_EQ(rig.status(), QStringLiteral("Getrennt · Dunkelbefehl gesendet"));

    logind.prepareForSleep(false);
    EXPECT_TRUE(waitUntil([&] { return logind.inhibitors() == kOurLock; }));
    EXPECT_FALSE(shell.controller().connected()) << "nothing reconnects on waking";
}

}  // namespace
