#include "StreamReceiver.h"

#include "ConnectionSet.h"
#include "WebhookRequest.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

#include <sys/socket.h>

namespace {

constexpr qsizetype kMaxPeers = 32;
constexpr qint64 kMaxReceive = 8192;
constexpr std::chrono::seconds kLifetime(3);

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
    return "Unavailable"; // 503, the only status left
}

// No body and no Content-Length whatever the status: the closed connection ends the
// answer. The cross-origin fields let a browser page call the links too.
QByteArray answer(int32_t status) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
        + "\r\nConnection: close"
          "\r\nCache-Control: no-store"
          "\r\nAccess-Control-Allow-Origin: *"
          "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS"
          "\r\nAccess-Control-Allow-Headers: Content-Type"
          "\r\nAccess-Control-Allow-Private-Network: true"
          "\r\n\r\n";
}

// The end of the answer is marked by the closed sending side; the peer closes its own
// side once it has read the answer (Qt sockets cannot half-close by themselves).
void endSending(QTcpSocket* connection) {
    ::shutdown(int(connection->socketDescriptor()), SHUT_WR);
}

} // namespace

StreamReceiver::StreamReceiver(uint16_t port, const QString& token, QObject* parent)
    : QObject(parent), _prefix(QStringLiteral("/light/") + token + u'/'), _port(port) {}

void StreamReceiver::start(std::function<bool(int32_t)> trigger) {
    if (_listener)
        return;
    _listener = new QTcpServer(this);
    _trigger = std::move(trigger);
    QTcpServer* listener = _listener;
    connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    // The listener reports its state from the event loop, never from inside start(), so
    // the owner's status callback does not run in the middle of its own action.
    QTimer::singleShot(0, listener, [this, listener] { listen(listener); });
}

void StreamReceiver::stop() {
    _ready = false;
    _trigger = nullptr;
    if (_listener) {
        _listener->close();
        _listener->deleteLater();
        _listener = nullptr;
    }
    const QSet<QTcpSocket*> peers = _peers;
    for (QTcpSocket* connection : peers)
        closePeer(connection);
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

void StreamReceiver::listen(QTcpServer* listener) {
    if (listener != _listener)
        return;
    if (!listener->listen(QHostAddress::LocalHost, _port)) {
        stop();
        report(QStringLiteral("Empfang AUS · Lokaler Anschluss nicht verfügbar."));
        return;
    }
    _ready = true;
    report(QStringLiteral("Empfang AN"));
}

void StreamReceiver::accept(QTcpServer* listener) {
    while (QTcpSocket* connection = listener->nextPendingConnection()) {
        if (listener != _listener || !_ready || _peers.size() >= kMaxPeers) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        _peers.insert(connection);
        connection->setReadBufferSize(kMaxReceive);
        connect(connection, &QTcpSocket::readyRead, this,
                [this, connection, buffer = QByteArray()]() mutable { read(connection, buffer); });
        // The peer finished sending, or the connection failed: without a complete
        // request there is nothing to answer; after an answer the exchange is over.
        connect(connection, &QTcpSocket::disconnected, this, [this, connection] { closePeer(connection); });
        connect(connection, &QTcpSocket::errorOccurred, this, [this, connection] { closePeer(connection); });
        // Counted from acceptance; traffic does not extend it.
        QTimer::singleShot(kLifetime, connection, [this, connection] { closePeer(connection); });
    }
}

void StreamReceiver::read(QTcpSocket* connection, QByteArray& buffer) {
    while (_peers.contains(connection) && connection->bytesAvailable() > 0) {
        buffer += connection->read(kMaxReceive);
        const WebhookRequest request = WebhookRequest::evaluate(buffer, _prefix, _ready && _trigger);
        if (request.status != 0) {
            // A copy, so the trigger may stop the receiver without destroying itself.
            const std::function<bool(int32_t)> trigger = _trigger;
            finish(connection, request.pad != 0 && !trigger(request.pad) ? 503 : request.status);
            return;
        }
    }
}

void StreamReceiver::finish(QTcpSocket* connection, int32_t status) {
    // The trigger may have stopped the receiver.
    if (!_peers.contains(connection))
        return;
    // One request per connection. Whatever follows is read only to be dropped: closing
    // a socket with unread bytes resets the connection, and the peer may lose the answer.
    disconnect(connection, &QTcpSocket::readyRead, this, nullptr);
    connect(connection, &QTcpSocket::readyRead, connection, [connection] { connection->readAll(); });
    connection->readAll();
    // Straight into the kernel: Qt drops what it still holds once the peer's end arrives.
    connection->write(answer(status));
    connection->flush();
    endSending(connection);
}

void StreamReceiver::closePeer(QTcpSocket* connection) {
    endConnection(_peers, connection, this);
}

void StreamReceiver::report(const QString& text) const {
    if (_statusChanged)
        _statusChanged(text);
}
