#pragma once

#include "stream/ConnectionPlace.h"
#include "stream/ConnectionSet.h"
#include "stream/ConnectionStrand.h"
#include "stream/PreviewPatience.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PreviewConnection;

// What the clients of one run of the preview endpoint share, from start to stop.
struct PreviewRun {
    // Called on a stream thread for a "DoAction" that is otherwise acceptable; runs the
    // preview elsewhere and calls `done` with its outcome, on any thread.
    std::function<void(std::function<void(bool carriedOut)> done)> preview;
    ConnectionSet<PreviewConnection> connections;
    PreviewPatience patience;
    // Bytes of messages read and not answered yet, and of replies not written out yet.
    std::atomic<int64_t> queued = 0;
    // Clients past the Origin screening that hold their connection; `clientsChanged` is
    // called on a stream thread whenever the count changed.
    std::atomic<int> clients = 0;
    std::function<void()> clientsChanged;
};

// One client of the preview endpoint, on a strand of its own: its opening request is
// screened before the upgrade, then each text message is answered in order. The next
// message is read only once the reply to the last one is written out, so a client that
// does not read is held back by TCP, and the endpoint holds one message and one reply
// for it at most. An upgraded client that stays silent is pinged; one that answers no
// ping is closed, so a program that only holds a connection cannot keep TikFinity out.
class PreviewConnection : public std::enable_shared_from_this<PreviewConnection> {
public:
    PreviewConnection(ConnectionSocket socket, ConnectionPlace place, std::shared_ptr<PreviewRun> run);

    // Once, after it joined the set of its run.
    void begin();
    // From any thread; it closes on its strand.
    void end();

private:
    void readOpening();
    void screen();
    void refuse();
    void upgrade(std::size_t requestSize);
    void upgraded();
    void watchSilence();
    void heard();
    void readMessage();
    void received(boost::system::error_code error, std::size_t size);
    void previewed(bool carriedOut);
    void send(const QJsonObject& reply);
    void hold(int64_t bytes);
    void count(bool client);
    void close();

    // Declared first, so that the life below ends while the run is still held.
    const std::shared_ptr<PreviewRun> _run;
    const ConnectionSet<PreviewConnection>::Life _life;
    boost::beast::websocket::stream<ConnectionSocket> _ws;
    const ConnectionStrand _strand;
    // The opening deadline until the upgrade, then the watch over the client's silence.
    ConnectionTimer _watch;
    ConnectionPlace _place;
    std::string _opening;
    std::array<char, 4096> _chunk;
    boost::beast::flat_buffer _message;
    QJsonDocument _request;  // awaiting the preview's outcome
    std::string _reply;
    int64_t _held = 0;
    std::chrono::steady_clock::time_point _quietSince;  // last heard from, or last pinged
    std::optional<std::chrono::steady_clock::time_point> _unansweredSince;
    bool _pinging = false;
    bool _client = false;  // counted among the run's clients
    bool _closed = false;
};
