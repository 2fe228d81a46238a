/*
 * Runs CompletionInbox items that report back to a shared Record, to check on which threads, in
 * what order and how often they run, and that each is freed. Producers deliver heap-allocated
 * items through StreamThreads, and the test waits for the count of freed items before it reads the
 * results. A second test delivers into an io_context that never runs.
 */
#include "stream/CompletionInbox.h"
#include "stream/StreamThreads.h"

#include "testing/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the items did, as the reception side saw it.
struct Record {
    std::mutex lock;
    std::vector<std::pair<int, int>> runs;  // producer, number
    std::vector<std::thread::id> threads;
    std::atomic<int> freed = 0;
};

struct Counted final : CompletionInbox::Item {
    Counted(Record& record, int producer, int number) : record(record), producer(producer), number(number) {}
    // Counted after run() has returned, so once this count reaches the total, the recorded runs
    // are complete too.
    ~Counted() override { ++record.freed; }
    void run() override {
        const std::lock_guard<std::mutex> guard(record.lock);
        record.runs.emplace_back(producer, number);
        record.threads.push_back(std::this_thread::get_id());
    }
    Record& record;
    const int producer;
    const int number;
};

TEST(CompletionInbox, RunsEveryItemOnceOnTheReceptionThreadsInEachDeliverersOrder) {
    Record record;
    constexpr int kProducers = 6;
    constexpr int kItems = 2000;
    {
        StreamThreads threads;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int n = 0; n < kItems; ++n)
                    threads.inbox().deliver(new Counted(record, p, n));
            });
        for (std::thread& producer : producers)
            producer.join();
        // 6 producers times 2000 items make 12000.
        ASSERT_TRUE(waitUntil([&] { return record.freed.load() == kProducers * kItems; }));

        const std::lock_guard<std::mutex> guard(record.lock);
        // The number due next from each producer: a skipped, repeated or overtaken item breaks the
        // comparison, while producers may interleave freely.
        std::vector<int> next(kProducers, 0);
        for (const auto& [producer, number] : record.runs) {
            EXPECT_EQ(number, next[producer]) << "producer " << producer;
            next[producer] = number + 1;
        }
        for (const std::thread::id id : record.threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_EQ(record.runs.size(), size_t(kProducers * kItems));
}

TEST(CompletionInbox, FreesWhatWasNeverRun) {
    Record record;
    {
        // Declared before the inbox, so it outlives the inbox that refers to it.
        boost::asio::io_context context;  // never run
        CompletionInbox inbox(context);
        for (int n = 0; n < 3; ++n)
            inbox.deliver(new Counted(record, 0, n));
    }
    EXPECT_EQ(record.freed.load(), 3);
    EXPECT_TRUE(record.runs.empty());
}

}  // namespace
