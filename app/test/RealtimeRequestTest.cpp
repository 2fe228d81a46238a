/*
 * Checks how the shell gets real-time scheduling for its output thread: by asking a RealtimeKit
 * service on a private bus, by its own rights, or not at all. Each test first fixes the process's
 * rights with SchedulingRights, then starts a fake service or none, then launches a ShellRig
 * pointed at it. The order matters, since the output thread comes to life during the launch and
 * inherits the rights of that moment. Results are read back from the kernel by thread id and from
 * the fake's list of requests.
 */
#include "app/test/ShellRig.h"
#include "system/test/FakeRealtimeKit.h"
#include "system/test/PrivateSystemBus.h"

#include "testing/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Stands outside the unnamed namespace, beside FakeRealtimeKit, so that GoogleTest finds it by
// argument-dependent lookup.
static void PrintTo(const FakeRealtimeKit::Request& request, std::ostream* out) {
    *out << "{thread " << request.thread << ", priority " << request.priority
         << (request.granted ? ", granted}" : ", refused}");
}

namespace {

using Request = FakeRealtimeKit::Request;

// What the process may do about its scheduling by itself, for the length of a test:
// CAP_SYS_NICE in the test thread's effective set (only root has it to give) and
// RLIMIT_RTPRIO.
class SchedulingRights {
public:
    SchedulingRights(bool niceCapability, rlim_t priorityLimit) {
        // Both old states are read before anything changes, because the destructor writes them
        // back.
        getrlimit(RLIMIT_RTPRIO, &_priorityLimit);
        syscall(SYS_capget, &_header, _capabilities);
        rlimit limit = _priorityLimit;
        // Only the soft limit changes. A value above the hard limit makes setrlimit fail, so 3
        // under a hard limit of 0 leaves `applied` false.
        limit.rlim_cur = priorityLimit;
        applied = setNice(niceCapability) && setrlimit(RLIMIT_RTPRIO, &limit) == 0;
    }
    // Needs no privilege: the hard limit and the permitted capabilities were never lowered, so
    // both old values are still within reach.
    ~SchedulingRights() {
        setrlimit(RLIMIT_RTPRIO, &_priorityLimit);
        syscall(SYS_capset, &_header, _capabilities);
    }
    // A copy would restore the saved rights a second time, at the wrong moment.
    SchedulingRights(const SchedulingRights&) = delete;
    SchedulingRights& operator=(const SchedulingRights&) = delete;

    bool applied = false;

private:
    // Touches the effective set only. Switching the capability on fails unless the permitted set
    // already holds it.
    bool setNice(bool on) {
        __user_cap_data_struct changed[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(_capabilities), std::end(_capabilities), std::begin(changed));
        // Version 3 spreads the capabilities over two 32-bit words. CAP_SYS_NICE is number 23, so
        // it is bit 23 of word 0.
        auto& word = changed[CAP_TO_INDEX(CAP_SYS_NICE)].effective;
        word = on ? word | CAP_TO_MASK(CAP_SYS_NICE) : word & ~CAP_TO_MASK(CAP_SYS_NICE);
        return syscall(SYS_capset, &_header, changed) == 0;
    }

    rlimit _priorityLimit{};
    // Process id 0 means the calling thread, so construction and destruction belong on the same
    // thread.
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _capabilities[_LINUX_CAPABILITY_U32S_3]{};
};

// The thread's policy and real-time priority.
std::pair<int, int> policyOf(pid_t thread) {
    sched_param parameters{};
    sched_getparam(thread, &parameters);
    // The kernel reports the reset-on-fork flag mixed into the policy; without masking it, a
    // thread set with that flag would not compare equal to SCHED_RR.
    return {sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK, parameters.sched_priority};
}

// The kernel keeps at most 15 characters of a thread's name, which is why the test expects one
// ending in "outp". An unknown thread gives an empty string.
std::string threadName(pid_t thread) {
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// In microseconds of processor time without a blocking call; a real-time thread that reaches the
// hard limit is killed.
rlim_t hardRunLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_RTTIME, &limit);
    return limit.rlim_max;
}

TEST(RealtimeRequest, RealtimeKitMakesEveryOutputThreadRealtimeWithinItsLimits) {
    // With neither right the process cannot raise its thread itself, which leaves the service as
    // the only way.
    const SchedulingRights none(false, 0);
    ASSERT_TRUE(none.applied);
    FakeRealtimeKit realtimeKit({.maxPriority = 5, .maxRunTime = 50000});
    ASSERT_TRUE(realtimeKit.running());
    ShellRig rig;
    rig.systemBusAddress = realtimeKit.address();
    rig.attachLamp();
    Shell& shell = rig.launch();

    const pid_t first = shell.controller().outputThreadId();
    EXPECT_NE(first, gettid());
    EXPECT_EQ(threadName(first), "minispider.outp");
    // The request goes over the bus and may arrive after launch() has returned, so it is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return !realtimeKit.requests().isEmpty(); }));
    // Granted only because the limit was within the service's before the request.
    EXPECT_EQ(realtimeKit.requests(), QList<Request>({{static_cast<uint64_t>(first), 5, true}}));
    // The limit belongs to the whole process and may already be lower from an earlier test, hence
    // "at most" and not "equal".
    EXPECT_LE(hardRunLimit(), 50000U);
    // Without root the test goes by the grant the fake recorded and leaves the thread's real
    // policy unchecked.
    if (geteuid() == 0) {
        EXPECT_EQ(policyOf(first), std::make_pair(SCHED_RR, 5));
    }

    // Desk mode makes a controller for every connection, each with a thread of its own.
    shell.prepareController();
    // Read again, because controller() now answers with the new controller and its own thread.
    const pid_t second = shell.controller().outputThreadId();
    ASSERT_TRUE(waitUntil([&] { return realtimeKit.requests().size() == 2; }));
    EXPECT_EQ(realtimeKit.requests().back(), (Request{static_cast<uint64_t>(second), 5, true}));
    EXPECT_TRUE(rig.connect());
}

enum class Service { refusing, absent, noBus };

// Also forms the last part of the test's name, so each result must be unique and free of spaces
// and punctuation.
std::string serviceName(Service service) {
    switch (service) {
    case Service::refusing:
        return "RealtimeKitRefuses";
    case Service::absent:
        return "NoRealtimeKit";
    default:
        return "NoSystemBus";
    }
}

void PrintTo(Service service, std::ostream* out) {
    *out << serviceName(service);
}

class WithoutAGrant : public ::testing::TestWithParam<Service> {};

TEST_P(WithoutAGrant, TheLampWorksAsBefore) {
    const SchedulingRights none(false, 0);
    ASSERT_TRUE(none.applied);
    // Declared before the rig so that the bus outlives the shell using it. For noBus both stay
    // empty and the rig falls back to an address where nothing listens.
    std::optional<FakeRealtimeKit> realtimeKit;
    std::optional<PrivateSystemBus> bare;
    ShellRig rig;
    if (GetParam() == Service::refusing) {
        realtimeKit.emplace(FakeRealtimeKit::Limits{.refuses = true});
        ASSERT_TRUE(realtimeKit->running());
        rig.systemBusAddress = realtimeKit->address();
    } else if (GetParam() == Service::absent) {
        bare.emplace();
        ASSERT_TRUE(bare->running());
        rig.systemBusAddress = bare->address();
    }
    rig.attachLamp();
    Shell& shell = rig.launch();
    if (realtimeKit) {
        ASSERT_TRUE(waitUntil([&] { return !realtimeKit->requests().isEmpty(); }));
        EXPECT_FALSE(realtimeKit->requests().constFirst().granted);
    }

    ASSERT_TRUE(rig.connect());
    // Asks for a frame beyond those already received: the output has to keep running, not merely
    // start.
    EXPECT_TRUE(rig.lamp.waitForFrame(rig.lamp.frameCount() + 3).has_value());
    EXPECT_TRUE(waitUntil(
        [&] { return rig.status() == QStringLiteral("Verbunden · dunkel · DMX links 96 / rechts 136"); }));
    EXPECT_EQ(policyOf(shell.controller().outputThreadId()).first, SCHED_OTHER);
}

INSTANTIATE_TEST_SUITE_P(RealtimeRequest, WithoutAGrant,
                         ::testing::Values(Service::refusing, Service::absent, Service::noBus),
                         [](const auto& info) { return serviceName(info.param); });

// The first two values after the name are the rights given; `priority` is what the output thread
// must end up with.
struct OwnRights {
    const char* name;
    bool niceCapability;
    rlim_t priorityLimit;
    int priority;
};

void PrintTo(const OwnRights& rights, std::ostream* out) {
    *out << rights.name;
}

class SchedulingItself : public ::testing::TestWithParam<OwnRights> {};

TEST_P(SchedulingItself, SetsRoundRobinWithoutAskingRealtimeKit) {
    const SchedulingRights rights(GetParam().niceCapability, GetParam().priorityLimit);
    if (!rights.applied)
        GTEST_SKIP() << "this process cannot be given these rights (root can)";
    // Runs although it should not be needed, so that a needless request would be recorded and fail
    // the test.
    FakeRealtimeKit realtimeKit({});
    ASSERT_TRUE(realtimeKit.running());
    ShellRig rig;
    rig.systemBusAddress = realtimeKit.address();
    rig.attachLamp();
    Shell& shell = rig.launch();

    EXPECT_EQ(policyOf(shell.controller().outputThreadId()), std::make_pair(SCHED_RR, GetParam().priority));
    EXPECT_NE(hardRunLimit(), RLIM_INFINITY) << "a runaway real-time thread would never be stopped";
    ASSERT_TRUE(rig.connect());
    EXPECT_TRUE(realtimeKit.requests().isEmpty());
}

// Each case leaves one right only. The capability overrides a limit of 0 and is expected to give
// 10; without it, the limit of 3 is expected to give exactly 3.
INSTANTIATE_TEST_SUITE_P(RealtimeRequest, SchedulingItself,
                         ::testing::Values(OwnRights{"WithTheCapability", true, 0, 10},
                                           OwnRights{"WithinRlimitRtprio", false, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
