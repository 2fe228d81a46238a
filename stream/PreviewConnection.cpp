#include "stream/PreviewConnection.h"

#include "stream/HandshakeScreening.h"
#include "stream/PreviewReply.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <chrono>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

using Clock = std::chrono::steady_clock;
using Standing = ConnectionSet<PreviewConnection>::Standing;

constexpr std::size_t kLargestMessage = 32768;

const std::string kForbidden = "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

}  // namespace

PreviewConnection::PreviewConnection(ConnectionSocket socket, ConnectionPlace place,
                                     std::shared_ptr<PreviewRun> run)
    : _run(std::move(run)),
      _life(_run->connections.life()),
      _ws(std::move(socket)),
      _strand(_ws.get_executor()),
      _watch(_strand),
      _place(std::move(place)) {
    _ws.read_message_max(kLargestMessage);
    // Replies leave as one frame each, whole.
    _ws.auto_fragment(false);
    _ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "Korvo Lumdeck"); }));
    // Runs inside a read of this connection, which holds it alive.
    _ws.control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
}

void PreviewConnection::begin() {
    asio::post(_strand, [self = shared_from_this()] {
        self->_watch.expires_after(self->_run->patience.opening);
        self->_watch.async_wait([self](boost::system::error_code error) {
            if (!error)
                self->close();
        });
        self->readOpening();
    });
}

void PreviewConnection::end() {
    asio::post(_strand, [self = shared_from_this()] { self->close(); });
}

void PreviewConnection::readOpening() {
    // Never more than the screening looks at.
    const std::size_t room = std::min(_chunk.size(), largestOpeningRequest - _opening.size());
    _ws.next_layer().async_read_some(
        asio::buffer(_chunk.data(), room),
        [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
            if (self->_closed)
                return;
            if (error) {
                self->close();
                return;
            }
            self->_opening.append(self->_chunk.data(), size);
            self->screen();
        });
}

void PreviewConnection::screen() {
    switch (screenHandshake(QByteArrayView(_opening.data(), qsizetype(_opening.size())))) {
    case Handshake::Incomplete:
        readOpening();
        return;
    case Handshake::Oversized:
        close();
        return;
    case Handshake::Refused:
        refuse();
        return;
    case Handshake::Accepted:
        // Its request is complete: it no longer gives way to a newcomer, unless it has
        // been asked to already.
        if (!_run->connections.stand(this, Standing::Settled)) {
            close();
            return;
        }
        upgrade(_opening.find("\r\n\r\n") + 4);
        return;
    }
}

void PreviewConnection::refuse() {
    asio::async_write(_ws.next_layer(), asio::buffer(kForbidden),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                          if (self->_closed)
                              return;
                          self->_ws.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, error);
                          self->close();
                      });
}

void PreviewConnection::upgrade(std::size_t requestSize) {
    // The same request the screening passed, parsed once more for the WebSocket layer,
    // with the screening's bound instead of Beast's smaller one.
    http::request_parser<http::empty_body> parser;
    parser.header_limit(std::uint32_t(largestOpeningRequest));
    boost::system::error_code error;
    parser.put(asio::buffer(_opening.data(), requestSize), error);
    _opening = std::string();
    if (error || !parser.is_header_done()) {
        close();
        return;
    }
    _ws.async_accept(parser.release(), [self = shared_from_this()](boost::system::error_code error) {
        if (self->_closed)
            return;
        // Beast has answered a request that is no WebSocket upgrade itself.
        if (error) {
            self->close();
            return;
        }
        self->upgraded();
    });
}

// Clients stay as long as they keep the connection open and answer pings.
void PreviewConnection::upgraded() {
    count(true);
    _quietSince = Clock::now();
    watchSilence();
    readMessage();
}

// Pings once the client has been silent for a while, and again as long after each ping;
// a ping that stays unanswered ends the connection. Until the client answers, it gives
// way to a newcomer at the bound, after those that have not upgraded yet.
void PreviewConnection::watchSilence() {
    const PreviewPatience& patience = _run->patience;
    const Clock::time_point now = Clock::now();
    if (_unansweredSince && now - *_unansweredSince >= patience.answerWithin) {
        close();
        return;
    }
    if (now - _quietSince >= patience.pingAfter) {
        _quietSince = now;
        if (!_unansweredSince) {
            _unansweredSince = now;
            _run->connections.stand(this, Standing::Unanswered);
        }
        // One at a time: a ping may wait behind a reply that the client does not read.
        if (!_pinging) {
            _pinging = true;
            _ws.async_ping(
                {}, [self = shared_from_this()](boost::system::error_code) { self->_pinging = false; });
        }
    }
    Clock::time_point next = _quietSince + patience.pingAfter;
    if (_unansweredSince)
        next = std::min(next, *_unansweredSince + patience.answerWithin);
    // Whatever is heard meanwhile moves _quietSince on; the watch looks again then.
    _watch.expires_at(next);
    _watch.async_wait([self = shared_from_this()](boost::system::error_code error) {
        if (!error && !self->_closed)
            self->watchSilence();
    });
}

// Any message or control frame from the client.
void PreviewConnection::heard() {
    _quietSince = Clock::now();
    if (_unansweredSince) {
        _unansweredSince.reset();
        _run->connections.stand(this, Standing::Settled);
    }
}

void PreviewConnection::readMessage() {
    _ws.async_read(_message, [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
        self->received(error, size);
    });
}

// Beast answers pings and close messages itself and refuses what is too large or no
// valid UTF-8; each of these errors ends the connection without a reply.
void PreviewConnection::received(boost::system::error_code error, std::size_t size) {
    if (_closed)
        return;
    if (error) {
        close();
        return;
    }
    heard();
    if (!_ws.got_text()) {
        _message.consume(_message.size());
        readMessage();
        return;
    }
    if (size == 0) {
        close();
        return;
    }
    hold(int64_t(size));
    const auto bytes = beast::buffers_front(_message.data());
    _request = QJsonDocument::fromJson(
        QByteArray::fromRawData(static_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    _message.consume(_message.size());
    // The reply is a pure function of the request and the preview's outcome; whether the
    // preview is asked at all is learnt from the reply it would give.
    bool asked = false;
    const QJsonObject reply = previewReply(_request, _run->preview ? std::function<bool()>([&asked] {
                                               asked = true;
                                               return true;
                                           })
                                                                   : std::function<bool()>());
    if (!asked) {
        send(reply);
        return;
    }
    _run->preview([weak = weak_from_this()](bool carriedOut) {
        if (const std::shared_ptr<PreviewConnection> self = weak.lock())
            asio::post(self->_strand, [self, carriedOut] { self->previewed(carriedOut); });
    });
}

void PreviewConnection::previewed(bool carriedOut) {
    if (_closed)
        return;
    send(previewReply(_request, [carriedOut] { return carriedOut; }));
}

void PreviewConnection::send(const QJsonObject& reply) {
    _request = QJsonDocument();
    _reply = QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
    hold(int64_t(_reply.size()));
    _ws.text(true);
    _ws.async_write(asio::buffer(_reply),
                    [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        if (self->_closed)
                            return;
                        if (error) {
                            self->close();
                            return;
                        }
                        self->hold(-self->_held);
                        self->readMessage();
                    });
}

void PreviewConnection::hold(int64_t bytes) {
    _held += bytes;
    _run->queued += bytes;
}

void PreviewConnection::close() {
    if (_closed)
        return;
    _closed = true;
    _watch.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(_ws).close(ignored);
    hold(-_held);
    count(false);
    _place.release();
    _run->connections.remove(this);
}

void PreviewConnection::count(bool client) {
    if (client == _client)
        return;
    _client = client;
    _run->clients += client ? 1 : -1;
    if (_run->clientsChanged)
        _run->clientsChanged();
}
