#pragma once

#include <atomic>

// A list that any number of threads push onto and one taker empties whole, without a
// lock: a push is one compare-and-swap, a take one exchange. Pushes only ever add at the
// head and the taker takes everything, so a node is never looked at after it was taken
// by another thread, and no ABA can arise. `Node` has a `Node* next` of its own.
template <typename Node>
class ArrivalList {
public:
    void push(Node* node) {
        Node* head = _newest.load(std::memory_order_relaxed);
        do {
            node->next = head;
        } while (
            !_newest.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    }

    // The taker's one order when pushes are announced by a wake-up (an eventfd): first
    // `consume` the wake-ups, then take everything, then `run` each node, oldest first
    // (`run` may free it). Consuming first means that a node the take misses was pushed
    // after it, so that node's own wake-up comes after it as well and wakes the taker
    // again; consumed after the take, it could swallow the only wake-up of a node left
    // behind, which then waits for a push that may never come. Nothing else happens here.
    template <typename Consume, typename Run>
    void drain(Consume consume, Run run) {
        consume();
        for (Node* node = takeAll(); node != nullptr;) {
            Node* const next = node->next;
            run(node);
            node = next;
        }
    }

    // Everything pushed so far, oldest first, linked by `next`; null when nothing was.
    Node* takeAll() {
        Node* newest = _newest.exchange(nullptr, std::memory_order_acquire);
        Node* oldest = nullptr;
        while (newest != nullptr) {
            Node* const next = newest->next;
            newest->next = oldest;
            oldest = newest;
            newest = next;
        }
        return oldest;
    }

private:
    std::atomic<Node*> _newest{nullptr};
};
