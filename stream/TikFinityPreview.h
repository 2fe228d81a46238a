#pragma once

#include "stream/ConnectionSet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>

class QTcpServer;
class QWebSocketServer;

// The local WebSocket endpoint on 127.0.0.1 that answers the action test of TikFinity's
// web application: only pages from TikFinity's origins get through the handshake, and a
// "DoAction" for our action runs the preview callback. Lives on the main thread.
class TikFinityPreview : public QObject {
    Q_OBJECT

public:
    explicit TikFinityPreview(QObject* parent = nullptr);
    // Listens on another port; 0 lets the system pick a free one (see port()).
    explicit TikFinityPreview(quint16 port, QObject* parent = nullptr);
    ~TikFinityPreview() override;

    // Starts listening; does nothing at all while a listener exists.
    void start(std::function<bool()> preview);
    // Stops listening and closes every connection; safe in any state, reports nothing.
    void stop();

    // The port bound while listening, 0 otherwise.
    quint16 port() const;
    // What the endpoint holds for its clients: replies not written out yet, and
    // messages read but not answered yet.
    qint64 queuedBytes() const;

    std::function<void(bool, const QString&)> statusChanged() const;
    void setStatusChanged(std::function<void(bool, const QString&)> statusChanged);

private:
    void accept();
    void screen(QTcpSocket* socket);
    void refuse(QTcpSocket* socket);
    void discard(QTcpSocket* socket);
    void upgrade();
    void answer(QWebSocket* client);
    bool waiting(QWebSocket* client) const;
    void reply(QWebSocket* client, const QString& message);
    void drop(QWebSocket* client);
    void fail();
    void report(bool on, const QString& text) const;

    const quint16 _port;
    // Completes the handshakes we let through; it never listens itself.
    QWebSocketServer* const _protocol;
    QTcpServer* _listener = nullptr;
    ConnectionSet<QWebSocket> _clients{this};
    // Of each client: the connection under it, and the messages Qt has read from it
    // that are not answered yet.
    struct Backlog {
        QPointer<QTcpSocket> socket;
        QStringList messages;
    };
    QHash<QWebSocket*, Backlog> _backlogs;
    // Connections whose opening request is still being screened or handed to _protocol.
    ConnectionSet<QTcpSocket> _pending{this};
    std::function<bool()> _preview;
    std::function<void(bool, const QString&)> _statusChanged;
};
