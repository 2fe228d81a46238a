#pragma once

#include "dmx/SceneEngine.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

// The least a webhook receiver on this machine can do, as the yardstick for the
// program's: one thread on epoll reads the calls and parses them with the program's
// own WebhookRequest, hands each fired pad through an eventfd to one thread that writes
// the pad's first frame to a lamp, and answers 204 once that write is done (503 when it
// failed). No deadlines, no token store, no status: only the path a call takes. Gated,
// it writes nothing for the pad it wrote last, as the program's stream gate ignores a
// pad that is still running, and answers 204 all the same.
class MinimalReceiver {
public:
    // Opens the lamp at `lampPath` as the program opens its interface and listens on an
    // ephemeral port of 127.0.0.1 for links that begin with `prefix`.
    MinimalReceiver(const std::string& lampPath, const QString& prefix);
    ~MinimalReceiver();

    MinimalReceiver(const MinimalReceiver&) = delete;
    MinimalReceiver& operator=(const MinimalReceiver&) = delete;

    uint16_t port() const { return _port; }
    pid_t receiverThreadId() const { return _receiverId; }
    pid_t writerThreadId() const { return _writerId; }
    // Calls whose pad went to the writer.
    size_t fired() const { return _fired; }
    // Frames it wrote for calls.
    size_t written() const { return _written; }
    void setGated(bool gated) { _gated = gated; }

private:
    struct Job {
        int socket;
        int32_t pad;
        bool written = false;
    };

    void receive();
    void accept();
    void listen(bool on);
    // One connection fewer is open.
    void closed();
    void read(int socket);
    void answerWritten();
    void write();
    void close(int socket);

    const QString _prefix;
    std::array<Slots, 9> _frames{};
    int _lamp = -1;
    int _listener = -1;
    int _epoll = -1;
    int _toWriter = -1;
    int _toReceiver = -1;
    int _stop = -1;
    uint16_t _port = 0;
    // What the connections that are still reading have received.
    std::unordered_map<int, std::string> _received;
    // Those and the ones waiting for their frame.
    size_t _open = 0;
    std::mutex _mutex;
    std::vector<Job> _pending, _done;
    std::atomic<bool> _stopping{false};
    std::atomic<size_t> _fired{0};
    std::atomic<size_t> _written{0};
    std::atomic<bool> _gated{false};
    pid_t _receiverId = 0, _writerId = 0;
    std::thread _receiver, _writer;
};
