#include "stream/LocalListener.h"

#include <boost/asio/post.hpp>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// How long a caller beyond the bound waits for a place, and how often it looks.
constexpr std::chrono::milliseconds kGrace(20);
constexpr std::chrono::microseconds kLookAgain(100);
// A connection gives way only once it has stood ready to for this long, so that a caller
// whose request is merely on its way is not closed under it. Below the grace, so that
// every connection ready to give way is found within it.
constexpr std::chrono::milliseconds kSpare(10);
static_assert(kSpare < kGrace);

}  // namespace

LocalListener::LocalListener(asio::io_context& context, std::size_t bound)
    : _context(context),
      _strand(asio::make_strand(context)),
      _acceptor(_strand),
      _look(_strand),
      _deadline(_strand),
      _bound(bound) {}

LocalListener::~LocalListener() {
    close();
}

LocalListener::Opening LocalListener::open(uint16_t port) {
    boost::system::error_code error;
    if (_acceptor.open(tcp::v4(), error))
        return Opening::NoSocket;
    _acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    // Callers wait in the kernel's queue while both threads are busy; when it is full,
    // the kernel drops their handshake, and they lose 200 ms or more to retransmission.
    if (!_acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error))
        _acceptor.listen(tcp::acceptor::max_listen_connections, error);
    if (error) {
        _acceptor.close();
        using boost::system::errc::errc_t;
        const bool portError = error == errc_t::address_in_use || error == errc_t::permission_denied ||
                               error == errc_t::address_not_available;
        return portError ? Opening::PortUnavailable : Opening::NoSocket;
    }
    _port = _acceptor.local_endpoint(error).port();
    return Opening::Listening;
}

void LocalListener::start(Input input) {
    _input = std::move(input);
    _ended = _ending.get_future();
    // The chain of accepts, until the listener is closed or accepting fails.
    _pending = 1;
    asio::post(_strand, [this] { accept(); });
}

void LocalListener::close() {
    // Closed on its strand, since the accept in flight uses the acceptor there.
    std::promise<void> closed;
    asio::post(_strand, [this, &closed] {
        boost::system::error_code ignored;
        _acceptor.close(ignored);
        _look.cancel();
        _deadline.cancel();
        _closing = true;
        settleIfDone();
        closed.set_value();
    });
    closed.get_future().wait();
    if (_ended.valid())
        _ended.wait();
    _port = 0;
}

void LocalListener::accept() {
    if (_open->load() >= _bound)
        waitForPlace();
    else
        acceptOne();
}

// At the bound, a caller waits in the kernel's queue for a moment: under a flood a place
// comes free within it, and the caller is served instead of refused. Meanwhile a
// connection that gives way makes room for it, once; the caller then waits for that
// place. One that still finds every place taken at the end is refused.
void LocalListener::waitForPlace() {
    _acceptor.async_wait(tcp::acceptor::wait_read, [this](boost::system::error_code error) {
        if (error)
            return end(error);
        _waitingSince = std::chrono::steady_clock::now();
        _madeRoom = false;
        lookForPlace();
    });
}

void LocalListener::lookForPlace() {
    if (_open->load() < _bound) {
        acceptOne();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!_madeRoom && _input.makeRoom(kSpare)) {
        _madeRoom = true;
        _waitingSince = now;
    } else if (now - _waitingSince >= kGrace) {
        acceptOne();
        return;
    }
    _look.expires_after(kLookAgain);
    _look.async_wait([this](boost::system::error_code error) {
        if (error || !_acceptor.is_open())
            return end(error ? error : asio::error::operation_aborted);
        lookForPlace();
    });
}

void LocalListener::acceptOne() {
    // Each connection on a strand of its own: the two threads serve different callers.
    _acceptor.async_accept(ConnectionStrand(_context.get_executor()), [this](boost::system::error_code error,
                                                                             ConnectionSocket socket) {
        if (error)
            return end(error);
        if (std::optional<ConnectionPlace> place = ConnectionPlace::take(_open, _bound)) {
            _input.accepted(std::move(socket), std::move(*place));
            keepTime();
        } else {
            socket.close(error);
        }
        accept();
    });
}

void LocalListener::end(boost::system::error_code error) {
    // Closed by close(), or accepting failed.
    if (error != asio::error::operation_aborted && _acceptor.is_open())
        _input.failed();
    --_pending;
    settleIfDone();
}

// One timer for all connections instead of one each: it is due when the one accepted
// earliest reaches its lifetime, ends every connection that has, and waits for the next;
// with no connections left it rests until the next is accepted.
void LocalListener::keepTime() {
    if (!_input.lifetime || _timing || _closing)
        return;
    const Clock::duration lifetime = *_input.lifetime;
    const std::optional<Clock::time_point> earliest = _input.endAcceptedBefore(Clock::now() - lifetime);
    if (!earliest)
        return;
    _timing = true;
    ++_pending;
    _deadline.expires_at(*earliest + lifetime);
    _deadline.async_wait([this](boost::system::error_code error) {
        _timing = false;
        --_pending;
        if (error || _closing)
            settleIfDone();
        else
            keepTime();
    });
}

void LocalListener::settleIfDone() {
    if (_closing && _pending == 0 && !_settled) {
        _settled = true;
        _ending.set_value();
    }
}
