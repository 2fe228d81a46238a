#include "stream/TikFinityPreview.h"

#include "stream/ConnectionSet.h"
#include "stream/HandshakeScreening.h"
#include "stream/ListenError.h"
#include "stream/PreviewReply.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>

namespace {

constexpr quint16 previewPort = 8180;
constexpr qsizetype largestConnectionCount = 16;
constexpr quint64 largestMessage = 32768;
// What Qt reads from a client ahead of the messages it has not answered yet: one frame
// of the largest message with its longest header, since Qt takes frames only whole.
constexpr qint64 readAhead = qint64(largestMessage) + 14;
// A browser sends its opening request at once; a connection that has not completed
// it by then is not a browser talking to us.
constexpr std::chrono::seconds openingDeadline{5};

const QString cannotStart = QStringLiteral("Testempfang konnte nicht starten.");
const QString ready = QStringLiteral("Bereit für ▶ Vorschau in TikFinity");
const QString unavailable = QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar");

const QByteArray forbidden =
    QByteArrayLiteral("HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");

// Qt 6.5 renamed the signal; Debian 12 has Qt 6.4.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
constexpr auto clientError = &QWebSocket::errorOccurred;
#else
constexpr auto clientError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif

// Qt has no pause for reading a socket. Its read notifier, a child of the socket by way
// of the socket engine, is the handle: while it is off Qt takes nothing more from the
// kernel, and TCP holds the client back. Qt turns it on again whenever it is read from.
void setReading(QTcpSocket* socket, bool on) {
    for (QSocketNotifier* notifier : socket->findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->setEnabled(on);
}

}  // namespace

TikFinityPreview::TikFinityPreview(QObject* parent) : TikFinityPreview(previewPort, parent) {}

TikFinityPreview::TikFinityPreview(quint16 port, QObject* parent)
    : QObject(parent),
      _port(port),
      _protocol(
          new QWebSocketServer(QStringLiteral("Korvo Lumdeck"), QWebSocketServer::NonSecureMode, this)) {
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
    QMetaObject::invokeMethod(
        this,
        [this, listener = QPointer<QTcpServer>(listener), listening] {
            if (!listener || listener != _listener)
                return;
            if (listening)
                report(true, ready);
            else
                fail();
        },
        Qt::QueuedConnection);
}

void TikFinityPreview::stop() {
    _preview = nullptr;
    if (_listener) {
        _listener->disconnect(this);
        _listener->close();
        _listener->deleteLater();
        _listener = nullptr;
    }
    _pending.endAll();
    for (QWebSocket* client : _clients.members())
        drop(client);
}

qint64 TikFinityPreview::queuedBytes() const {
    qint64 queued = 0;
    for (auto backlog = _backlogs.begin(); backlog != _backlogs.end(); ++backlog) {
        queued += backlog.key()->bytesToWrite();
        for (const QString& message : backlog->messages)
            queued += message.size() * qsizetype(sizeof(QChar));
        if (backlog->socket)
            queued += backlog->socket->bytesAvailable();
    }
    return queued;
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
        _pending.insert(socket, QDeadlineTimer(openingDeadline));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { screen(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { discard(socket); });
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
    _pending.end(socket);
}

void TikFinityPreview::upgrade() {
    while (QWebSocket* client = _protocol->nextPendingConnection()) {
        // QWebSocketServer does not say which socket it upgraded; the peer's address and
        // port name it among the connections we handed over.
        const QList<QTcpSocket*> pending = _pending.members();
        const auto handed = std::find_if(pending.begin(), pending.end(), [client](const QTcpSocket* socket) {
            return socket->peerPort() == client->peerPort() && socket->peerAddress() == client->peerAddress();
        });
        // Sockets we dropped meanwhile never get this far; should one, it stays out.
        if (handed == pending.end()) {
            client->abort();
            client->deleteLater();
            continue;
        }
        QTcpSocket* socket = *handed;
        _pending.take(socket);
        socket->disconnect(this);
        socket->setReadBufferSize(readAhead);
        client->setParent(this);
        client->setMaxAllowedIncomingFrameSize(largestMessage);
        client->setMaxAllowedIncomingMessageSize(largestMessage);
        _clients.insert(client);
        _backlogs.insert(client, Backlog{socket, {}});
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString& message) {
            _backlogs[client].messages.append(message);
            answer(client);
        });
        connect(client, &QWebSocket::bytesWritten, this, [this, client] { answer(client); });
        // Qt closes by itself on a close message, a message that is too large or one that
        // is no valid UTF-8; each of these ends the connection without a reply.
        connect(client, &QWebSocket::aboutToClose, this, [this, client] { drop(client); });
        connect(client, &QWebSocket::disconnected, this, [this, client] { drop(client); });
        connect(client, clientError, this, [this, client] { drop(client); });
    }
}

// A client's next message is taken only once the reply to its last one is written out,
// so one that never reads costs one reply and one read ahead, whatever it sends.
void TikFinityPreview::answer(QWebSocket* client) {
    while (_clients.contains(client) && client->bytesToWrite() == 0 && !_backlogs[client].messages.isEmpty())
        reply(client, _backlogs[client].messages.takeFirst());
    if (!_clients.contains(client))
        return;
    const QPointer<QTcpSocket> socket = _backlogs[client].socket;
    if (!socket)
        return;
    if (!waiting(client)) {
        setReading(socket, true);
        // What Qt read ahead is there without a new notification.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(
                socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
        return;
    }
    setReading(socket, false);
    // Qt's reading of the messages still in its buffer turns the notifier on again;
    // once it is through, it goes off for good until the reply is out.
    QMetaObject::invokeMethod(
        socket,
        [this, client, socket] {
            if (socket && _clients.contains(client) && waiting(client))
                setReading(socket, false);
        },
        Qt::QueuedConnection);
}

bool TikFinityPreview::waiting(QWebSocket* client) const {
    return client->bytesToWrite() > 0 || !_backlogs.value(client).messages.isEmpty();
}

void TikFinityPreview::reply(QWebSocket* client, const QString& message) {
    if (message.isEmpty()) {
        drop(client);
        return;
    }
    // A copy: the callback may stop the endpoint, which drops _preview while it runs.
    const std::function<bool()> preview = _preview;
    const QJsonObject reply = previewReply(QJsonDocument::fromJson(message.toUtf8()), preview);
    if (!_clients.contains(client))
        return;
    client->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    // Into the kernel now, so that bytesToWrite() tells whether the reply is out.
    client->flush();
}

void TikFinityPreview::drop(QWebSocket* client) {
    _backlogs.remove(client);
    _clients.end(client);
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
