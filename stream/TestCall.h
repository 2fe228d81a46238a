#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>

// One call of a webhook link from the program itself, over HTTP on 127.0.0.1 as the
// stream tool makes it, so that the port, the token and the lamp are tried on the way a
// gift takes. The answer is not read for its status: the receiver tells what came of the
// call, and `connected` gives the port it will see the call come from. Ends itself.
class TestCall : public QObject {
    Q_OBJECT

public:
    // `path` is the link's path, "/light/<token>/<pad>".
    TestCall(uint16_t port, const QString& path, QObject* parent = nullptr);

Q_SIGNALS:
    // The call leaves from this port on 127.0.0.1.
    void connected(uint16_t localPort);
    // No connection could be made: nothing listens on the port.
    void failed();

private:
    void finish();

    QTcpSocket _socket;
    QTimer _bound;
    QByteArray _request;
};
