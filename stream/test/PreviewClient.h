#pragma once

#include "testing/Wait.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <string>

// An origin under which TikFinity's web application is served.
inline const QByteArray allowedOrigin = "https://tikfinity.zerody.one";

// A WebSocket client as TikFinity's page is one, with the Origin field it is given. It
// runs on the test's own thread: its work is done whenever the test waits through it.
class PreviewClient {
public:
    explicit PreviewClient(quint16 port, const QByteArray& origin = allowedOrigin)
        : _origin(origin.toStdString()), _ws(_context) {
        namespace websocket = boost::beast::websocket;
        // Only `this` is captured: with Boost 1.74, what the decorator holds is never
        // freed when the endpoint refuses the handshake, as LeakSanitizer shows.
        _ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& request) {
            if (!_origin.empty())
                request.set(boost::beast::http::field::origin, _origin);
        }));
        _ws.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
            _ponged = _ponged || kind == websocket::frame_type::pong;
        });
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
        _ws.next_layer().async_connect(endpoint, [this, port](boost::system::error_code error) {
            if (error)
                return end();
            _ws.async_handshake("127.0.0.1:" + std::to_string(port), "/",
                                [this](boost::system::error_code error) {
                                    if (error)
                                        return end();
                                    _opened = true;
                                    read();
                                    write();
                                });
        });
    }

    // Waits for the handshake's outcome.
    bool opens() {
        return waitFor([this] { return _opened || _closed; }) && _opened && !_closed;
    }

    // Sends one request and waits for its reply.
    QString ask(const QByteArray& request) {
        const qsizetype before = _replies.size();
        send(request);
        if (!waitFor([&] { return _replies.size() > before || _closed; }) || _closed)
            return QString();
        return _replies.last();
    }

    void send(const QByteArray& text, bool binary = false) {
        _outgoing.push_back({text.toStdString(), binary});
        write();
    }
    void ping() {
        _ws.async_ping({}, [](boost::system::error_code) {});
    }
    // Ends the connection with a close message, as a browser does, and waits until the
    // endpoint has answered it.
    void close() {
        bool done = false;
        _ws.async_close(boost::beast::websocket::close_code::normal,
                        [&done](boost::system::error_code) { done = true; });
        waitFor([&done] { return done; });
    }

    // Each of these first does what is due.
    const QStringList& replies() { return run(), _replies; }
    bool closed() { return run(), _closed; }
    bool ponged() { return run(), _ponged; }

    template <typename Condition>
    bool waitFor(Condition condition) {
        return waitUntil([&] { return run(), condition(); });
    }

private:
    struct Message {
        std::string bytes;
        bool binary;
    };

    void run() {
        _context.restart();
        _context.poll();
    }

    void read() {
        _ws.async_read(_incoming, [this](boost::system::error_code error, std::size_t) {
            if (error)
                return end();
            if (_ws.got_text())
                _replies.append(QString::fromStdString(boost::beast::buffers_to_string(_incoming.data())));
            _incoming.consume(_incoming.size());
            read();
        });
    }

    void write() {
        if (!_opened || _writing || _outgoing.empty())
            return;
        _writing = true;
        _ws.binary(_outgoing.front().binary);
        _ws.async_write(boost::asio::buffer(_outgoing.front().bytes),
                        [this](boost::system::error_code error, std::size_t) {
                            _writing = false;
                            _outgoing.pop_front();
                            if (error)
                                return end();
                            write();
                        });
    }

    void end() {
        _closed = true;
        boost::system::error_code ignored;
        _ws.next_layer().close(ignored);
    }

    const std::string _origin;
    boost::asio::io_context _context;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> _ws;
    boost::beast::flat_buffer _incoming;
    std::deque<Message> _outgoing;
    QStringList _replies;
    bool _opened = false;
    bool _closed = false;
    bool _writing = false;
    bool _ponged = false;
};
