#pragma once

#include "stream/CompletionInbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <array>
#include <thread>

// The event loop of stream reception: one io_context of its own, run by two threads at
// normal priority, so that neither the desk's painting nor a slow caller holds up a
// webhook call. Both inputs share it. Made and destroyed on the main thread.
//
// Why no handler of an input runs after its stop() returned, and why nothing a handler
// or the lamp's output thread uses is gone while it still runs; in the order of stop:
// 1. The run is marked stopped (WebhookRun::stopped): a request complete from then on
//    is answered 503 and fires nothing (WebhookConnection::decide).
// 2. The listener closes (LocalListener::close): no new connection, and none of its
//    handlers runs afterwards.
// 3. ConnectionSet::endAll ends every connection and returns once every connection
//    object of the run is gone. A trigger's completion item (WebhookConnection::Applied)
//    holds its connection from the trigger until it has run on a reception thread, so
//    by then every completion the output thread was given has been delivered and run.
// 4. All that can remain of a delivery is its last touch of the inbox, the eventfd
//    write after the push. Arrivals counts each delivery across both, and the inbox
//    waits for that count before it goes (~CompletionInbox, ~Arrivals).
// 5. What the threads left for the main thread (MainThreadCalls) carries the run's
//    number and is dropped when the run is over or the receiver gone.
// 6. ~StreamThreads stops the io_context and joins both threads; only then are the
//    inbox and the io_context destroyed (members in reverse order), each input holding
//    this object until it is destroyed itself.
class StreamThreads {
public:
    StreamThreads();
    // Stops the loop and joins both threads; nothing of it runs afterwards.
    ~StreamThreads();

    StreamThreads(const StreamThreads&) = delete;
    StreamThreads& operator=(const StreamThreads&) = delete;

    boost::asio::io_context& context() { return _context; }
    // Where the lamp's output thread hands completions back.
    CompletionInbox& inbox() { return _inbox; }

private:
    boost::asio::io_context _context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
    CompletionInbox _inbox{_context};
    std::array<std::thread, 2> _threads;
};
