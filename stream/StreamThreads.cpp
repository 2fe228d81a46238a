#include "stream/StreamThreads.h"

#include <boost/asio/ip/tcp.hpp>

#include <pthread.h>

StreamThreads::StreamThreads() : _context(2), _work(boost::asio::make_work_guard(_context)) {
    // Asio makes its reactor's descriptors with the first socket. That is now, and not at
    // a start that may come when the process has no descriptors left to give.
    boost::asio::ip::tcp::acceptor{_context};
    for (std::thread& thread : _threads) {
        thread = std::thread([this] { _context.run(); });
        // Named for whoever looks at the program's threads (top -H, a debugger).
        pthread_setname_np(thread.native_handle(), "stream.net");
    }
}

StreamThreads::~StreamThreads() {
    _work.reset();
    _context.stop();
    for (std::thread& thread : _threads)
        thread.join();
}
