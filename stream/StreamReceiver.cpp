#include "stream/StreamReceiver.h"

#include "stream/ListenError.h"
#include "stream/WebhookRequest.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <sys/socket.h>

namespace {

constexpr qsizetype kMaxPeers = 32;
// Peers that keep their end open after the answer: the oldest is let go for a new one.
constexpr qsizetype kMaxDraining = 32;
// New connections taken per pass of the event loop. A flood of callers beyond the
// limit is refused this many at a time, so reading, answering and the timers keep
// their turn.
constexpr int kAcceptPerPass = 16;
// Callers wait in the kernel's queue between passes. When it is full, the kernel drops
// their handshake, and they lose 200 ms or more to retransmission.
constexpr int kListenQueue = 256;
constexpr qint64 kMaxReceive = 8192;
constexpr std::chrono::seconds kLifetime(3);

const QString kCannotStart = QStringLiteral("Empfang konnte nicht starten.");
const QString kUnavailable = QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar.");

QByteArray reasonPhrase(int32_t status) {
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
QByteArray answer(int32_t status) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nConnection: close"
           "\r\nCache-Control: no-store"
           "\r\nAccess-Control-Allow-Origin: *"
           "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
           "\r\nAccess-Control-Allow-Headers: Content-Type"
           "\r\nAccess-Control-Allow-Private-Network: true"
           "\r\n\r\n";
}

}  // namespace

StreamReceiver::StreamReceiver(uint16_t port, const QString& token, QObject* parent)
    : QObject(parent), _prefix(QStringLiteral("/light/") + token + u'/'), _port(port) {}

StreamReceiver::~StreamReceiver() {
    stop();
}

void StreamReceiver::start(std::function<bool(int32_t)> trigger) {
    if (_listener)
        return;
    auto* listener = new QTcpServer(this);
    // QTcpServer accepts until this many wait, then leaves the rest in the kernel's
    // queue until they are taken: with accept() taking no more than this many in a
    // pass either, that bounds what one pass accepts.
    listener->setMaxPendingConnections(kAcceptPerPass);
    listener->setListenBacklogSize(kListenQueue);
    const bool listening = listener->listen(QHostAddress::LocalHost, _port);
    if (!listening && !isPortError(listener->serverError())) {
        delete listener;
        report(kCannotStart);
        return;
    }
    _listener = listener;
    _trigger = std::move(trigger);
    connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    // Qt stops accepting after such an error, so the listener is as good as failed.
    connect(listener, &QTcpServer::acceptError, this, [this, listener] {
        if (listener == _listener)
            fail();
    });
    // The listener reports its state from the event loop, never from inside start(), so
    // the owner's status callback does not run in the middle of its own action.
    QTimer::singleShot(0, listener, [this, listener, listening] { listened(listener, listening); });
}

void StreamReceiver::stop() {
    _ready = false;
    _trigger = nullptr;
    _acceptedThisPass = 0;
    if (_listener) {
        _listener->disconnect(this);
        _listener->close();
        _listener->deleteLater();
        _listener = nullptr;
    }
    _peers.endAll();
    _draining.endAll();
}

QString StreamReceiver::linkForPad(int32_t pad) const {
    const uint16_t port = _port != 0 ? _port : _ready ? _listener->serverPort() : 0;
    return QStringLiteral("http://127.0.0.1:%1%2%3")
        .arg(QString::number(port), _prefix, QString::number(pad));
}

bool StreamReceiver::ready() const {
    return _ready;
}

std::function<void(const QString&)> StreamReceiver::statusChanged() const {
    return _statusChanged;
}

void StreamReceiver::setStatusChanged(std::function<void(const QString&)> statusChanged) {
    _statusChanged = std::move(statusChanged);
}

void StreamReceiver::listened(QTcpServer* listener, bool listening) {
    if (listener != _listener)
        return;
    if (!listening) {
        fail();
        return;
    }
    _ready = true;
    report(QStringLiteral("Empfang AN"));
}

void StreamReceiver::fail() {
    stop();
    report(kUnavailable);
}

void StreamReceiver::accept(QTcpServer* listener) {
    if (listener != _listener)
        return;
    while (listener->hasPendingConnections() && _acceptedThisPass < kAcceptPerPass) {
        if (_acceptedThisPass++ == 0)
            QMetaObject::invokeMethod(
                listener, [this, listener] { nextPass(listener); }, Qt::QueuedConnection);
        QTcpSocket* connection = listener->nextPendingConnection();
        if (!_ready || _peers.size() >= kMaxPeers) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        // Counted from acceptance; traffic does not extend it.
        _peers.insert(connection, QDeadlineTimer(kLifetime, Qt::PreciseTimer));
        connection->setReadBufferSize(kMaxReceive);
        connect(connection, &QTcpSocket::readyRead, this,
                [this, connection, buffer = QByteArray()]() mutable { read(connection, buffer); });
        // The peer finished sending, or the connection failed: without a complete
        // request there is nothing to answer; after an answer the exchange is over.
        connect(connection, &QTcpSocket::disconnected, this, [this, connection] { closePeer(connection); });
        connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { closePeer(connection); });
    }
}

// What was left waiting is taken in the next pass, after everything else that was ready.
void StreamReceiver::nextPass(QTcpServer* listener) {
    if (listener != _listener)
        return;
    _acceptedThisPass = 0;
    accept(listener);
}

void StreamReceiver::read(QTcpSocket* connection, QByteArray& buffer) {
    while (_peers.alive(connection) && connection->bytesAvailable() > 0) {
        buffer += connection->read(kMaxReceive);
        const WebhookRequest request = WebhookRequest::evaluate(buffer, _prefix, _ready && _trigger);
        if (request.status != 0) {
            finish(connection, request);
            return;
        }
    }
}

void StreamReceiver::finish(QTcpSocket* connection, const WebhookRequest& request) {
    // One request per connection, and its trigger runs once: whatever follows is read
    // only to be dropped, since closing a socket with unread bytes resets the
    // connection, and the peer may lose the answer.
    disconnect(connection, &QTcpSocket::readyRead, this, nullptr);
    connect(connection, &QTcpSocket::readyRead, this, [connection] { connection->readAll(); });
    int32_t status = request.status;
    if (request.pad != 0) {
        // A copy, so the trigger may stop the receiver without destroying itself.
        const std::function<bool(int32_t)> trigger = _trigger;
        status = trigger(request.pad) ? 204 : 503;
        if (!_peers.contains(connection))
            return;
    }
    connection->readAll();
    const QByteArray bytes = answer(status);
    // Past Qt's write buffer, which costs a write notifier per answer: the answer is
    // small and the connection's kernel buffer empty, so the kernel takes it whole.
    // MSG_MORE holds it back until the half-close, and both leave in one segment.
    const ssize_t sent = ::send(int(connection->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                MSG_NOSIGNAL | MSG_MORE);
    if (sent == bytes.size()) {
        handOver(connection);
        return;
    }
    // What the kernel did not take goes through Qt, which also reports a failed
    // connection. Straight on, since Qt drops what it still holds once the peer's end
    // arrives.
    connection->write(bytes.sliced(std::max<ssize_t>(sent, 0)));
    connection->flush();
    if (connection->bytesToWrite() == 0) {
        handOver(connection);
        return;
    }
    connect(connection, &QTcpSocket::bytesWritten, this, [this, connection] {
        if (connection->bytesToWrite() == 0)
            handOver(connection);
    });
}

// The answer is in the kernel: the connection gives up its place among the 32. The
// closed sending side marks the end of the answer; the peer closes its own side once
// it has read it (Qt sockets cannot half-close by themselves), and until then what it
// sends is drained, so that our close does not reset the connection under the answer.
void StreamReceiver::handOver(QTcpSocket* connection) {
    if (!_peers.contains(connection))
        return;
    ::shutdown(int(connection->socketDescriptor()), SHUT_WR);
    const QDeadlineTimer lifetime = _peers.take(connection);
    if (_draining.size() >= kMaxDraining)
        _draining.end(_draining.first());
    _draining.insert(connection, lifetime);
}

void StreamReceiver::closePeer(QTcpSocket* connection) {
    _peers.end(connection);
    _draining.end(connection);
}

void StreamReceiver::report(const QString& text) const {
    if (_statusChanged)
        _statusChanged(text);
}
