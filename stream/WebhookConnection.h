#pragma once

#include "stream/CompletionInbox.h"
#include "stream/ConnectionPlace.h"
#include "stream/ConnectionSet.h"
#include "stream/ConnectionStrand.h"
#include "stream/StreamTrigger.h"
#include "stream/WebhookCall.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WebhookConnection;

// What the connections of one run of the webhook receiver share, from start to stop.
struct WebhookRun {
    QString prefix;
    StreamTrigger trigger;
    // Where the trigger's completion comes back; outlives every connection of the run.
    CompletionInbox* inbox = nullptr;
    // Called on a stream thread for every call answered, after its answer is on its way.
    std::function<void(const WebhookCall& call)> answered;
    std::atomic<bool> stopped = false;
    ConnectionSet<WebhookConnection> connections;
    // Answered peers that have not closed their end yet.
    const ConnectionPlace::Count draining = ConnectionPlace::count();
};

// One caller of the webhook receiver, on a strand of its own: reads one request, answers
// it with a header block and ends, at the latest when the listener ends it at the end of
// its lifetime. Lives until the set of its run lets it go and its last
// handler has run.
class WebhookConnection : public std::enable_shared_from_this<WebhookConnection> {
public:
    WebhookConnection(ConnectionSocket socket, ConnectionPlace place, std::shared_ptr<WebhookRun> run);

    // Once, after it joined the set of its run.
    void begin();
    // From any thread; it closes on its strand.
    void end();

private:
    void read();
    void received(boost::system::error_code error, std::size_t size);
    void awaitPeer();
    void decide();
    struct Applied;
    void applied(int32_t pad, StreamOutcome outcome);
    void tell(WebhookCall call);
    void answer(int32_t status);
    void answered(boost::system::error_code error);
    void close();

    // Declared first, so that the life below ends while the run is still held.
    const std::shared_ptr<WebhookRun> _run;
    const ConnectionSet<WebhookConnection>::Life _life;
    ConnectionSocket _socket;
    const ConnectionStrand _strand;
    ConnectionPlace _place;
    std::string _buffer;
    std::array<char, 8192> _chunk;
    bool _decided = false;  // the request is complete; what follows is read only to be dropped
    bool _peerDone = false;
    bool _answered = false;
    bool _closed = false;
};
