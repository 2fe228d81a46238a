#pragma once

#include "stream/MainThreadCalls.h"
#include "stream/StreamTrigger.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class StreamThreads;
struct WebhookCall;
struct WebhookRun;
class LocalListener;

// A small HTTP server on 127.0.0.1 that turns webhook calls of the stream tool on
// /light/<token>/<pad> into pad triggers. Every answer is a fixed header block without
// a body, after which the connection is closed. Its owner calls it on the main thread;
// the connections are served on the stream threads, and what the main thread learns
// from them (status texts, fired pads) arrives there by queued calls.
class StreamReceiver : public QObject {
    Q_OBJECT

public:
    // On stream threads of its own.
    StreamReceiver(uint16_t port, const QString& token, QObject* parent = nullptr);
    StreamReceiver(uint16_t port, const QString& token, std::shared_ptr<StreamThreads> threads,
                   QObject* parent = nullptr);
    ~StreamReceiver() override;

    // `trigger` is called on a stream thread; the call's answer waits for its completion.
    // Does nothing while a listener exists.
    void start(StreamTrigger trigger);
    // When it returns, the port is free, every connection is closed and no handler of
    // the receiver runs any more.
    void stop();
    QString linkForPad(int32_t pad) const;
    bool ready() const;
    // The port the links name: the one given, or while ready the one the system chose.
    uint16_t port() const;

    std::function<void(const QString&)> statusChanged() const;
    void setStatusChanged(std::function<void(const QString&)> statusChanged);

    // How many connection objects still exist, answered or not.
    int connectionCount() const;

Q_SIGNALS:
    // A call fired this pad: the controller accepted it.
    void fired(int32_t pad);
    // Every call answered, with what came of it.
    void answered(const WebhookCall& call);

private:
    void listened(uint64_t run);
    void fail(uint64_t run);
    void report(const QString& text) const;

    const std::shared_ptr<StreamThreads> _threads;
    QString _prefix;
    uint16_t _port;
    std::unique_ptr<LocalListener> _listener;
    std::shared_ptr<WebhookRun> _run;
    // Counts the runs, so that a late report of an earlier one is told apart.
    uint64_t _runs = 0;
    bool _ready = false;
    std::function<void(const QString&)> _statusChanged;
    // What the stream threads leave for the main thread.
    MainThreadCalls _mainThread;
};
