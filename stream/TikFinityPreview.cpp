#include "TikFinityPreview.h"

#include "ConnectionSet.h"
#include "HandshakeScreening.h"
#include "PreviewReply.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>

namespace {

constexpr quint16 previewPort = 8180;
constexpr qsizetype largestConnectionCount = 16;
constexpr quint64 largestMessage = 32768;
// A browser sends its opening request at once; a connection that has not completed
// it by then is not a browser talking to us.
constexpr std::chrono::seconds openingDeadline{5};

const QString cannotStart = QStringLiteral("Testempfang konnte nicht starten.");
const QString ready = QStringLiteral("Bereit für ▶ Vorschau in TikFinity");
const QString unavailable = QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar");

const QByteArray forbidden = QByteArrayLiteral(
    "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");

// Errors of the port itself; any other failure means no socket could be made at all.
bool isPortError(QAbstractSocket::SocketError error) {
    return error == QAbstractSocket::AddressInUseError
        || error == QAbstractSocket::SocketAccessError
        || error == QAbstractSocket::SocketAddressNotAvailableError;
}

// Qt 6.5 renamed the signal; Debian 12 has Qt 6.4.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
constexpr auto clientError = &QWebSocket::errorOccurred;
#else
constexpr auto clientError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif

} // namespace

TikFinityPreview::TikFinityPreview(QObject* parent) : TikFinityPreview(previewPort, parent) {}

TikFinityPreview::TikFinityPreview(quint16 port, QObject* parent)
    : QObject(parent),
      _port(port),
      _protocol(new QWebSocketServer(QStringLiteral("Korvo Lumdeck"),
          QWebSocketServer::NonSecureMode, this)) {
    connect(_protocol, &QWebSocketServer::newConnection, this, &TikFinityPreview::upgrade);
}

TikFinityPreview::~TikFinityPreview() {
    stop();
}

void TikFinityPreview::start(std::function<bool()> preview) {
    if (_listener)
        return;
    auto* listener = new QTcpServer(this);
    const bool listening = listener->listen(QHostAddress::LocalHost, _port);
    if (!listening && !isPortError(listener->serverError())) {
        delete listener;
        report(false, cannotStart);
        return;
    }
    _preview = std::move(preview);
    _listener = listener;
    connect(listener, &QTcpServer::newConnection, this, &TikFinityPreview::accept);
    // Qt stops accepting after such an error, so the listener is as good as failed.
    connect(listener, &QTcpServer::acceptError, this, &TikFinityPreview::fail);
    QMetaObject::invokeMethod(this, [this, listener = QPointer<QTcpServer>(listener), listening] {
        if (!listener || listener != _listener)
            return;
        if (listening)
            report(true, ready);
        else
            fail();
    }, Qt::QueuedConnection);
}

void TikFinityPreview::stop() {
    _preview = nullptr;
    if (_listener) {
        _listener->disconnect(this);
        _listener->close();
        _listener->deleteLater();
        _listener = nullptr;
    }
    for (QTcpSocket* socket : QSet<QTcpSocket*>(_pending))
        discard(socket);
    for (QWebSocket* client : QSet<QWebSocket*>(_clients))
        drop(client);
}

quint16 TikFinityPreview::port() const {
    return _listener && _listener->isListening() ? _listener->serverPort() : 0;
}

std::function<void(bool, const QString&)> TikFinityPreview::statusChanged() const {
    return _statusChanged;
}

void TikFinityPreview::setStatusChanged(std::function<void(bool, const QString&)> statusChanged) {
    _statusChanged = std::move(statusChanged);
}

void TikFinityPreview::accept() {
    while (_listener->hasPendingConnections()) {
        QTcpSocket* socket = _listener->nextPendingConnection();
        if (_pending.size() + _clients.size() >= largestConnectionCount) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _pending.insert(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { screen(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { discard(socket); });
        QTimer::singleShot(openingDeadline, socket, [this, socket] { discard(socket); });
    }
}

void TikFinityPreview::screen(QTcpSocket* socket) {
    // Peeking leaves the opening request in the socket for QWebSocketServer to read.
    switch (screenHandshake(socket->peek(qint64(largestOpeningRequest)))) {
    case Handshake::Incomplete:
        return;
    case Handshake::Oversized:
        discard(socket);
        return;
    case Handshake::Refused:
        refuse(socket);
        return;
    case Handshake::Accepted:
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        _protocol->handleConnection(socket);
        return;
    }
}

void TikFinityPreview::refuse(QTcpSocket* socket) {
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Unread bytes would make the close a reset, and the client might never see the answer.
    socket->readAll();
    socket->write(forbidden);
    socket->disconnectFromHost();
}

void TikFinityPreview::discard(QTcpSocket* socket) {
    endConnection(_pending, socket, this);
}

void TikFinityPreview::upgrade() {
    while (QWebSocket* client = _protocol->nextPendingConnection()) {
        // QWebSocketServer does not say which socket it upgraded; the peer's address and
        // port name it among the connections we handed over.
        const auto handed = std::find_if(_pending.begin(), _pending.end(),
            [client](const QTcpSocket* socket) {
                return socket->peerPort() == client->peerPort()
                    && socket->peerAddress() == client->peerAddress();
            });
        // Sockets we dropped meanwhile never get this far; should one, it stays out.
        if (handed == _pending.end()) {
            client->abort();
            client->deleteLater();
            continue;
        }
        (*handed)->disconnect(this);
        _pending.erase(handed);
        client->setParent(this);
        client->setMaxAllowedIncomingFrameSize(largestMessage);
        client->setMaxAllowedIncomingMessageSize(largestMessage);
        _clients.insert(client);
        connect(client, &QWebSocket::textMessageReceived, this,
            [this, client](const QString& message) { read(client, message); });
        // Qt closes by itself on a close message, a message that is too large or one that
        // is no valid UTF-8; each of these ends the connection without a reply.
        connect(client, &QWebSocket::aboutToClose, this, [this, client] { drop(client); });
        connect(client, &QWebSocket::disconnected, this, [this, client] { drop(client); });
        connect(client, clientError, this, [this, client] { drop(client); });
    }
}

void TikFinityPreview::read(QWebSocket* client, const QString& message) {
    if (!_clients.contains(client))
        return;
    if (message.isEmpty()) {
        drop(client);
        return;
    }
    // A copy: the callback may stop the endpoint, which drops _preview while it runs.
    const std::function<bool()> preview = _preview;
    const QJsonObject reply = previewReply(QJsonDocument::fromJson(message.toUtf8()), preview);
    if (!_clients.contains(client))
        return;
    client->sendTextMessage(
        QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void TikFinityPreview::drop(QWebSocket* client) {
    endConnection(_clients, client, this);
}

void TikFinityPreview::fail() {
    stop();
    report(false, unavailable);
}

void TikFinityPreview::report(bool on, const QString& text) const {
    // A copy, so that the callback may replace itself.
    const std::function<void(bool, const QString&)> statusChanged = _statusChanged;
    if (statusChanged)
        statusChanged(on, text);
}
