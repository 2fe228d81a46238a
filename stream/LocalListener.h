#pragma once

#include "stream/ConnectionPlace.h"
#include "stream/ConnectionStrand.h"

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

// The TCP listener of one stream input on 127.0.0.1: binds on the caller's thread, then
// accepts on the stream threads and hands each connection over with its place among
// the input's open connections. At the bound, a newcomer takes the place of a connection
// that gives way (ConnectionSet::giveWay); when none does, it is closed without an answer.
class LocalListener {
public:
    enum class Opening {
        Listening,
        PortUnavailable,  // taken, not allowed, or no such address
        NoSocket,         // no socket could be made at all, e.g. with no descriptors left
    };
    using Clock = std::chrono::steady_clock;
    // What the listener asks of its input, on a stream thread.
    struct Input {
        std::function<void(ConnectionSocket, ConnectionPlace)> accepted;
        // Ends one connection that has stood ready to give way for at least the time
        // given; whether it found one.
        std::function<bool(Clock::duration)> makeRoom;
        // Once, when accepting fails, after which nothing is accepted any more.
        std::function<void()> failed;
        // When set, each connection is ended this long after its acceptance...
        std::optional<Clock::duration> lifetime;
        // ...by this, which ends those accepted before the time given and tells when the
        // earliest of the others was accepted, if there are others.
        std::function<std::optional<Clock::time_point>(Clock::time_point)> endAcceptedBefore;
    };

    LocalListener(boost::asio::io_context& context, std::size_t bound);
    ~LocalListener();

    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    Opening open(uint16_t port);
    // The port bound by open; 0 before.
    uint16_t port() const { return _port; }
    // Once, after a successful open.
    void start(Input input);
    // start, with each connection made on `run`, put into its set and begun.
    template <typename Connection, typename Run>
    void serve(const std::shared_ptr<Run>& run, std::function<void()> failed,
               std::optional<Clock::duration> lifetime = std::nullopt) {
        start({
            [run](ConnectionSocket socket, ConnectionPlace place) {
                auto connection = std::make_shared<Connection>(std::move(socket), std::move(place), run);
                run->connections.insert(connection);
                connection->begin();
            },
            [run](Clock::duration after) { return run->connections.giveWay(after); },
            std::move(failed),
            lifetime,
            [run](Clock::time_point cutoff) { return run->connections.endAcceptedBefore(cutoff); },
        });
    }
    // Stops accepting and frees the port. When it returns, no handler of the listener
    // runs any more. Never from a stream thread.
    void close();

private:
    void accept();
    void waitForPlace();
    void lookForPlace();
    void acceptOne();
    void end(boost::system::error_code error);
    void keepTime();
    void settleIfDone();

    boost::asio::io_context& _context;
    // Its own strand, named by type as a connection's is.
    ConnectionStrand _strand;
    boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, ConnectionStrand> _acceptor;
    ConnectionTimer _look;
    // Due when the connection accepted earliest reaches its lifetime; armed only while
    // there are connections.
    ConnectionTimer _deadline;
    bool _timing = false;
    std::chrono::steady_clock::time_point _waitingSince;
    bool _madeRoom = false;  // for the caller waiting now
    const std::size_t _bound;
    const ConnectionPlace::Count _open = ConnectionPlace::count();
    uint16_t _port = 0;
    Input _input;
    // Handlers of the listener still to come; once closed and none, it has ended.
    int _pending = 0;
    bool _closing = false;
    bool _settled = false;
    std::promise<void> _ending;
    std::future<void> _ended;
};
