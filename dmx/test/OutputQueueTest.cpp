#include "dmx/OutputQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What the queue ran, in the order it ran it. Touched only on the queue, so the
// threads that read it must get it through sync(), as the controller's state.
struct Journal {
    std::vector<std::pair<int, int>> entries;  // producer, number within the producer

    void add(int producer, int number) { entries.emplace_back(producer, number); }
};

TEST(OutputQueue, SyncRunsOnTheQueueThreadAndItsEffectIsThereOnReturn) {
    OutputQueue queue("test.output");
    EXPECT_NE(queue.threadId(), gettid());
    for (int round = 0; round < 1000; ++round) {
        pid_t ranOn = 0;
        int value = 0;  // plain memory: only the hand-off orders it
        queue.sync([&] {
            ranOn = gettid();
            value = round + 1;
        });
        ASSERT_EQ(value, round + 1);
        ASSERT_EQ(ranOn, queue.threadId());
    }
}

TEST(OutputQueue, PostedAndSyncedWorkRunsInTheOrderItWasHandedIn) {
    OutputQueue queue("test.output");
    Journal journal;
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 2000; ++i) {
        if (i % 7 == 0)
            queue.sync([&journal, i] { journal.add(0, i); });
        else
            queue.post([&journal, i] { journal.add(0, i); });
    }
    queue.sync([&] { seen = journal.entries; });
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)].second, i);
}

TEST(OutputQueue, ManyProducersLoseNothingAndKeepEachOnesOrder) {
    constexpr int kProducers = 8;
    constexpr int kCalls = 3000;
    OutputQueue queue("test.output");
    Journal journal;
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kCalls; ++i) {
                if (i % 3 != 0) {
                    queue.post([&journal, p, i] { journal.add(p, i); });
                    continue;
                }
                size_t countAfter = 0;
                queue.sync([&] {
                    journal.add(p, i);
                    countAfter = journal.entries.size();
                });
                if (countAfter == 0)
                    ++wrongResults;
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    std::vector<std::pair<int, int>> seen;
    queue.sync([&] { seen = journal.entries; });

    EXPECT_EQ(wrongResults.load(), 0);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kCalls));
    std::vector<int> next(kProducers, 0);
    for (const auto& [producer, number] : seen) {
        ASSERT_EQ(number, next[static_cast<size_t>(producer)]) << "producer " << producer;
        ++next[static_cast<size_t>(producer)];
    }
}

TEST(OutputQueue, ShutdownRunsWhatWasHandedInAndNothingAfterwards) {
    auto queue = std::make_unique<OutputQueue>("test.output");
    const auto token = std::make_shared<int>(0);  // released with the work that holds it
    std::atomic<int> ran{0};
    std::atomic<int> ticks{0};
    std::atomic<bool> stepRan{false};
    // Running ticks and a pending step must not keep the thread alive.
    queue->sync([&] {
        queue->startTicks(1ms, [&] { ++ticks; });
        queue->after(std::chrono::hours(1), [&] { stepRan = true; });
    });
    // The first pieces keep the queue busy, so the rest is still waiting at shutdown.
    for (int i = 0; i < 500; ++i) {
        queue->post([&ran, token, i] {
            if (i < 5)
                std::this_thread::sleep_for(2ms);
            ++ran;
        });
    }
    queue->shutdown();
    EXPECT_EQ(ran.load(), 500);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(stepRan.load());
    queue->shutdown();  // a second time does nothing
    queue.reset();
}

TEST(OutputQueue, WorkOnTheQueueMayPostMoreThatRunsAfterIt) {
    OutputQueue queue("test.output");
    Journal journal;
    queue.sync([&] {
        queue.post([&] { journal.add(0, 1); });
        journal.add(0, 0);
    });
    std::optional<size_t> count;
    // The inner post was handed in before this call, so it has run when it returns.
    queue.sync([&] { count = journal.entries.size(); });
    EXPECT_EQ(count, 2u);
}

}  // namespace
