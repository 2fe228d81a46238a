#include "stream/WebhookConnection.h"

#include "stream/WebhookRequest.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

namespace asio = boost::asio;

namespace {

// Answered peers that keep their end open are ended at once beyond this many.
constexpr std::size_t kMaxDraining = 32;

const char* reasonPhrase(int32_t status) {
    switch (status) {
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    }
    return "Unavailable";  // 503, the only status left
}

// No body and no Content-Length whatever the status: the closed connection ends the
// answer. The cross-origin fields let a browser page call the links too.
std::string answerFor(int32_t status) {
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status) +
           "\r\nConnection: close"
           "\r\nCache-Control: no-store"
           "\r\nAccess-Control-Allow-Origin: *"
           "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
           "\r\nAccess-Control-Allow-Headers: Content-Type"
           "\r\nAccess-Control-Allow-Private-Network: true"
           "\r\n\r\n";
}

// Made once and never changed, so every thread may send them.
const std::string& answerBytes(int32_t status) {
    static const std::string answers[] = {answerFor(204), answerFor(400), answerFor(404),
                                          answerFor(405), answerFor(413), answerFor(503)};
    switch (status) {
    case 204:
        return answers[0];
    case 400:
        return answers[1];
    case 404:
        return answers[2];
    case 405:
        return answers[3];
    case 413:
        return answers[4];
    }
    return answers[5];
}

}  // namespace

WebhookConnection::WebhookConnection(ConnectionSocket socket, ConnectionPlace place,
                                     std::shared_ptr<WebhookRun> run)
    : _run(std::move(run)),
      _life(_run->connections.life()),
      _socket(std::move(socket)),
      _strand(_socket.get_executor()),
      _place(std::move(place)) {}

void WebhookConnection::begin() {
    asio::post(_strand, [self = shared_from_this()] { self->read(); });
}

void WebhookConnection::end() {
    asio::post(_strand, [self = shared_from_this()] { self->close(); });
}

void WebhookConnection::read() {
    _socket.async_read_some(asio::buffer(_chunk),
                            [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
                                self->received(error, size);
                            });
}

void WebhookConnection::received(boost::system::error_code error, std::size_t size) {
    if (_closed)
        return;
    if (error == asio::error::eof && _decided) {
        // The peer has sent all it will; the answer still goes out, or has already.
        _peerDone = true;
        if (_answered)
            close();
        return;
    }
    // A receive error, or the peer ended its sending before its request was complete:
    // there is nothing to answer.
    if (error) {
        close();
        return;
    }
    if (!_decided) {
        _buffer.append(_chunk.data(), size);
        decide();
        if (_decided && !_closed) {
            awaitPeer();
            return;
        }
    }
    if (!_closed)
        read();
}

// After a complete request the peer mostly sends nothing more but the end of its sending,
// once it has read the answer; a read at once would find nothing, so the next read waits
// until there is something.
void WebhookConnection::awaitPeer() {
    _socket.async_wait(asio::ip::tcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code error) {
                           if (self->_closed)
                               return;
                           if (error)
                               self->close();
                           else
                               self->read();
                       });
}

struct WebhookConnection::Applied final : CompletionInbox::Item {
    Applied(std::shared_ptr<WebhookConnection> connection, int32_t pad)
        : connection(std::move(connection)), pad(pad) {}

    void run() override {
        const ConnectionStrand strand = connection->_strand;
        asio::post(strand, [self = std::move(connection), pad = pad, outcome = outcome] {
            self->applied(pad, outcome);
        });
    }

    std::shared_ptr<WebhookConnection> connection;
    const int32_t pad;
    StreamOutcome outcome;
};

void WebhookConnection::decide() {
    const bool canTrigger = !_run->stopped.load() && _run->trigger;
    const WebhookRequest request = WebhookRequest::evaluate(
        QByteArrayView(_buffer.data(), qsizetype(_buffer.size())), _run->prefix, canTrigger);
    if (request.status == 0)
        return;
    // Complete: from now on it no longer gives way to a newcomer, unless it has been
    // asked to already, in which case it is closed without an answer.
    if (!_run->connections.stand(this, ConnectionSet<WebhookConnection>::Standing::Settled)) {
        close();
        return;
    }
    // One request per connection, and its trigger runs once: whatever follows is read
    // only to be dropped, since closing a socket with unread bytes resets the connection,
    // and the peer may lose the answer.
    _decided = true;
    _buffer = std::string();
    if (request.pad == 0) {
        answer(request.status);
        // A preflight on a link, or a call while the receiver stops, says nothing of interest.
        if (request.unknownLink)
            tell({WebhookCall::Kind::unknownLink, 0, {}, 0});
        else if (request.status != 204 && request.status != 503)
            tell({WebhookCall::Kind::other, 0, {}, 0});
        return;
    }
    // The answer waits for the lamp, the thread does not: it serves other callers
    // meanwhile. The completion runs on the output thread, which only fills in the item
    // made here and hands it to the inbox; the inbox brings it back to this strand.
    auto* item = new Applied(shared_from_this(), request.pad);
    _run->trigger(request.pad, [item, inbox = _run->inbox](StreamOutcome outcome) {
        item->outcome = outcome;
        inbox->deliver(item);
    });
}

void WebhookConnection::applied(int32_t pad, StreamOutcome outcome) {
    if (!_closed)
        answer(outcome.accepted() ? 204 : 503);
    tell({WebhookCall::Kind::trigger, pad, outcome, 0});
}

void WebhookConnection::tell(WebhookCall call) {
    boost::system::error_code error;
    call.peerPort = _socket.remote_endpoint(error).port();
    _run->answered(call);
}

void WebhookConnection::answer(int32_t status) {
    const std::string& bytes = answerBytes(status);
    // MSG_MORE holds the answer back until the sending side closes, so that both leave
    // in one segment. The kernel takes so small an answer whole; what it might not take
    // follows as usual.
    _socket.async_send(
        asio::buffer(bytes), MSG_MORE,
        [self = shared_from_this(), &bytes](boost::system::error_code error, std::size_t sent) {
            if (error || sent == bytes.size()) {
                self->answered(error);
                return;
            }
            asio::async_write(
                self->_socket, asio::buffer(bytes.data() + sent, bytes.size() - sent),
                [self](boost::system::error_code error, std::size_t) { self->answered(error); });
        });
}

// The answer is in the kernel: the connection gives up its place among the 32. The
// closed sending side marks the end of the answer; the peer closes its own side once it
// has read it, and until then what it sends is dropped, so that our close does not reset
// the connection under the answer.
void WebhookConnection::answered(boost::system::error_code error) {
    if (_closed)
        return;
    if (error) {
        close();
        return;
    }
    _answered = true;
    _socket.shutdown(asio::ip::tcp::socket::shutdown_send, error);
    _place.release();
    std::optional<ConnectionPlace> draining = ConnectionPlace::take(_run->draining, kMaxDraining);
    if (_peerDone || !draining) {
        close();
        return;
    }
    _place = std::move(*draining);
}

void WebhookConnection::close() {
    if (_closed)
        return;
    _closed = true;
    boost::system::error_code ignored;
    _socket.close(ignored);
    _place.release();
    _run->connections.remove(this);
}
