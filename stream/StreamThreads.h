#pragma once

#include "stream/CompletionInbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <array>
#include <thread>

// The event loop of stream reception: one io_context of its own, run by two threads at
// normal priority, so that neither the desk's painting nor a slow caller holds up a
// webhook call. Both inputs share it. Made and destroyed on the main thread.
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
