#include "dmx/ArrivalList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
    int number;
    Node* next = nullptr;
};

// The list with a count of wake-ups standing in for its eventfd: a hand pushes, then
// adds a wake-up; reading the wake-ups takes them all.
struct Line {
    ArrivalList<Node> list;
    int wakeups = 0;

    void hand(Node* node) {
        list.push(node);
        ++wakeups;
    }
};

enum class Moment { wakeupsRead, nodeRun };

struct Case {
    const char* name;
    Moment lateHand;  // when another thread's hand lands during the drain
    std::vector<int> ran;
};

// Whatever the moment a hand lands, a node that a drain leaves in the list still has a
// wake-up of its own to come, or nobody would ever run it. That holds only in drain's
// order: read the wake-ups, take the list, run it.
TEST(ArrivalList, DrainNeverLeavesANodeWithoutAWakeup) {
    const Case cases[] = {
        {"a hand just before the wake-ups are read runs now", Moment::wakeupsRead, {1, 2}},
        {"a hand while a node runs waits for its own wake-up", Moment::nodeRun, {1}},
    };
    for (const Case& c : cases) {
        Line line;
        Node first{1};
        Node late{2};
        line.hand(&first);
        std::vector<int> ran;
        line.list.drain(
            [&] {
                if (c.lateHand == Moment::wakeupsRead)
                    line.hand(&late);
                line.wakeups = 0;
            },
            [&](Node* node) {
                if (c.lateHand == Moment::nodeRun && node == &first)
                    line.hand(&late);
                ran.push_back(node->number);
            });
        EXPECT_EQ(ran, c.ran) << c.name;
        const Node* left = line.list.takeAll();
        EXPECT_TRUE(left == nullptr || line.wakeups > 0)
            << c.name
            << ": a node was left in the list without a wake-up, so it would never run; "
               "drain must read the wake-ups first, then take the list, then run it";
    }
}

}  // namespace
