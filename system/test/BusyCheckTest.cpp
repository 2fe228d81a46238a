/*
 * Runs BusyCheck against scripts that play lsof, then against one that hangs, one that is missing
 * and the system's own. The table holds one row for each kind of answer and also pins down the
 * command line.
 */
#include "system/BusyCheck.h"

#include "system/test/FakeLsof.h"

#include "testing/QStringPrinter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct LsofCase {
    const char* name;
    const char* body;
    PortUse expected;
};

// gtest finds this overload by argument-dependent lookup and prints the name instead of the
// struct's bytes.
void PrintTo(const LsofCase& lsofCase, std::ostream* out) {
    *out << lsofCase.name;
}

class BusyCheckAnswers : public ::testing::TestWithParam<LsofCase> {};

TEST_P(BusyCheckAnswers, OnlyAPlainAnswerCounts) {
    const FakeLsof lsof(QString::fromUtf8(GetParam().body));
    const BusyCheck check(lsof.path());
    EXPECT_EQ(check.check(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")),
              GetParam().expected);
    EXPECT_EQ(lsof.arguments(),
              (QStringList{QStringLiteral("-nP"), QStringLiteral("-t"), QStringLiteral("/dev/ttyUSB0"),
                           QStringLiteral("/dev/ttyUSB1")}));
}

// Output is judged before the status, so "echo 4711" is busy with status 0 and with 1. Silence
// means free with status 1 alone; a crash leaves exitCode at -1 and stays undecided.
INSTANTIATE_TEST_SUITE_P(Lsof, BusyCheckAnswers,
                         ::testing::Values(LsofCase{"nobody", "exit 1", PortUse::free},
                                           LsofCase{"oneProcess", "echo 4711; exit 0", PortUse::busy},
                                           LsofCase{"outputWithFailure", "echo 4711; exit 1", PortUse::busy},
                                           LsofCase{"silentSuccess", "exit 0", PortUse::undecided},
                                           LsofCase{"silentError", "echo 'lsof: bad' >&2; exit 2",
                                                    PortUse::undecided},
                                           LsofCase{"crashed", "kill -SEGV $$", PortUse::undecided}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BusyCheck, HangingLsofIsKilledAndUndecided) {
    // exec puts sleep in the shell's place, so the kill after 300 ms hits sleep itself and leaves
    // no orphan running.
    const FakeLsof lsof(QStringLiteral("exec sleep 60"));
    const BusyCheck check(lsof.path(), 300ms);
    EXPECT_EQ(check.check(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0")),
              PortUse::undecided);
}

TEST(BusyCheck, MissingLsofIsUndecided) {
    // The directory stays empty, so the start itself fails.
    const QTemporaryDir dir;
    const BusyCheck check(dir.filePath(QStringLiteral("lsof")));
    EXPECT_EQ(check.check(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0")),
              PortUse::undecided);
}

TEST(BusyCheck, SystemLsofSeesWhoHoldsAFile) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("port"));
    QFile port(path);
    ASSERT_TRUE(port.open(QIODevice::WriteOnly));
    const BusyCheck check;
    // The test process holds the file open, so lsof prints its ID.
    EXPECT_EQ(check.check(path, path), PortUse::busy);
    port.close();
    EXPECT_EQ(check.check(path, path), PortUse::free);
}

}  // namespace
