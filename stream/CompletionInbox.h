#pragma once

#include "dmx/Arrivals.h"

#include <boost/asio/io_context.hpp>

// How a completion comes back from the lamp's output thread to stream reception. That
// thread may run at a real-time priority and must never wait for a thread of normal
// priority, so it may not post to an io_context or a strand: Asio takes a lock there
// that a reception thread can hold while it is kept off the CPU. Instead the completion
// hands an item that the reception side made beforehand to Arrivals, whose eventfd this
// io_context watches; a reception thread takes the whole list and runs each item.
// Delivering neither locks, allocates nor blocks.
class CompletionInbox {
public:
    // Made and freed on the reception side; `run` is called there, once.
    struct Item {
        virtual ~Item() = default;
        virtual void run() = 0;
        Item* next = nullptr;
    };

    explicit CompletionInbox(boost::asio::io_context& context);
    // Waits for deliveries still under way (Arrivals), then frees the items not run.
    // The io_context no longer runs by then.
    ~CompletionInbox();

    CompletionInbox(const CompletionInbox&) = delete;
    CompletionInbox& operator=(const CompletionInbox&) = delete;

    // From any thread. Ownership of `item` passes to the inbox.
    void deliver(Item* item);

private:
    Arrivals<Item> _delivered;
};
