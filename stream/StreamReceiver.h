#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP server on 127.0.0.1 that turns webhook calls of the stream tool on
// /light/<token>/<pad> into pad triggers. Every answer is a fixed header block without
// a body, after which the connection is closed. Lives on the main thread.
class StreamReceiver : public QObject {
    Q_OBJECT

public:
    StreamReceiver(uint16_t port, const QString& token, QObject* parent = nullptr);

    // `trigger` takes a pad number 1 to 9 and answers whether the pad was accepted.
    // Does nothing while a listener exists.
    void start(std::function<bool(int32_t)> trigger);
    void stop();
    QString linkForPad(int32_t pad) const;
    bool ready() const;

    std::function<void(const QString&)> statusChanged() const;
    void setStatusChanged(std::function<void(const QString&)> statusChanged);

private:
    void listen(QTcpServer* listener);
    void accept(QTcpServer* listener);
    void read(QTcpSocket* connection, QByteArray& buffer);
    void finish(QTcpSocket* connection, int32_t status);
    void closePeer(QTcpSocket* connection);
    void report(const QString& text) const;

    QString _prefix;
    uint16_t _port;
    QTcpServer* _listener = nullptr;
    QSet<QTcpSocket*> _peers;
    std::function<bool(int32_t)> _trigger;
    bool _ready = false;
    std::function<void(const QString&)> _statusChanged;
};
