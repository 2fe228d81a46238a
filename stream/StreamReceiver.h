#pragma once

#include "stream/ConnectionSet.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <cstdint>
#include <functional>

class QTcpServer;
struct WebhookRequest;

// A small HTTP server on 127.0.0.1 that turns webhook calls of the stream tool on
// /light/<token>/<pad> into pad triggers. Every answer is a fixed header block without
// a body, after which the connection is closed. Lives on the main thread.
class StreamReceiver : public QObject {
    Q_OBJECT

public:
    StreamReceiver(uint16_t port, const QString& token, QObject* parent = nullptr);
    ~StreamReceiver() override;

    // `trigger` takes a pad number 1 to 9 and answers whether the pad was accepted.
    // Does nothing while a listener exists.
    void start(std::function<bool(int32_t)> trigger);
    void stop();
    QString linkForPad(int32_t pad) const;
    bool ready() const;

    std::function<void(const QString&)> statusChanged() const;
    void setStatusChanged(std::function<void(const QString&)> statusChanged);

private:
    void listened(QTcpServer* listener, bool listening);
    void fail();
    void accept(QTcpServer* listener);
    void nextPass(QTcpServer* listener);
    void read(QTcpSocket* connection, QByteArray& buffer);
    void finish(QTcpSocket* connection, const WebhookRequest& request);
    void handOver(QTcpSocket* connection);
    void closePeer(QTcpSocket* connection);
    void report(const QString& text) const;

    QString _prefix;
    uint16_t _port;
    QTcpServer* _listener = nullptr;
    // The connections being read and answered, at most 32.
    ConnectionSet<QTcpSocket> _peers{this};
    // Answered connections whose peer has not closed yet: outside the 32, few, and
    // ended at their lifetime all the same.
    ConnectionSet<QTcpSocket> _draining{this};
    int _acceptedThisPass = 0;
    std::function<bool(int32_t)> _trigger;
    bool _ready = false;
    std::function<void(const QString&)> _statusChanged;
};
