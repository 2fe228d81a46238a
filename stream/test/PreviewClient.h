#pragma once

#include "testing/Wait.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

// An origin under which TikFinity's web application is served.
inline const QByteArray allowedOrigin = "https://tikfinity.zerody.one";

// A WebSocket client as TikFinity's page is one, with the Origin field it is given.
class PreviewClient {
public:
    explicit PreviewClient(quint16 port, const QByteArray& origin = allowedOrigin) {
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { opened = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& reply) { replies.append(reply); });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin);
        socket.open(request);
    }

    // Waits for the handshake's outcome.
    bool opens() {
        return waitUntil([this] { return opened || closed; }) && opened && !closed;
    }

    // Sends one request and waits for its reply.
    QString ask(const QByteArray& request) {
        const qsizetype before = replies.size();
        socket.sendTextMessage(QString::fromUtf8(request));
        if (!waitUntil([&] { return replies.size() > before || closed; }) || closed)
            return QString();
        return replies.last();
    }

    QWebSocket socket;
    QStringList replies;
    bool opened = false;
    bool closed = false;
};
