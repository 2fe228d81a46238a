#pragma once

#include "stream/MainThreadCalls.h"
#include "stream/PreviewPatience.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class LocalListener;
class StreamThreads;
struct PreviewRun;

// The local WebSocket endpoint on 127.0.0.1 that answers the action test of TikFinity's
// web application: only pages from TikFinity's origins get through the handshake, and a
// "DoAction" for our action runs the preview callback. Its owner calls it on the main
// thread, where the preview callback and the status reports run too; the clients are
// served on the stream threads.
class TikFinityPreview : public QObject {
    Q_OBJECT

public:
    explicit TikFinityPreview(QObject* parent = nullptr);
    // Listens on another port; 0 lets the system pick a free one (see port()).
    explicit TikFinityPreview(quint16 port, QObject* parent = nullptr);
    // On the stream threads given.
    TikFinityPreview(quint16 port, std::shared_ptr<StreamThreads> threads, QObject* parent = nullptr);
    ~TikFinityPreview() override;

    // Starts listening; does nothing at all while a listener exists. The reply to a
    // "DoAction" waits for `preview`, which runs on the main thread.
    void start(std::function<bool()> preview);
    // Stops listening and closes every connection; safe in any state, reports nothing.
    // When it returns, the port is free and no handler of the endpoint runs any more.
    void stop();

    // How long clients are waited for, from the next start on.
    void setPatience(PreviewPatience patience);

    // The port bound while listening, 0 otherwise.
    quint16 port() const;
    // What the endpoint holds for its clients: messages read but not answered yet, and
    // replies not written out yet.
    int64_t queuedBytes() const;
    // Clients that passed the Origin screening and hold a connection.
    int clientCount() const;

    std::function<void(bool, const QString&)> statusChanged() const;
    void setStatusChanged(std::function<void(bool, const QString&)> statusChanged);

Q_SIGNALS:
    // clientCount() may have changed.
    void clientsChanged();

private:
    void listened(uint64_t run);
    void fail(uint64_t run);
    void runPreview(uint64_t run, const std::function<void(bool)>& done);
    void report(bool on, const QString& text) const;

    const std::shared_ptr<StreamThreads> _threads;
    const quint16 _port;
    std::unique_ptr<LocalListener> _listener;
    std::shared_ptr<PreviewRun> _run;
    // Counts the runs, so that a late event of an earlier one is told apart.
    uint64_t _runs = 0;
    std::function<bool()> _preview;
    PreviewPatience _patience;
    std::function<void(bool, const QString&)> _statusChanged;
    // What the stream threads leave for the main thread.
    MainThreadCalls _mainThread;
};
